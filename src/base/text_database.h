// The program-wide database of every text the player sees, looked up by key. Text files hold
// entries opened by markers "#key#" (or "#key#day.month.year:hour.minute#"); a missing key gives
// "MissingText" and a line on text.log, never an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/string_list.h"

namespace kvz {

// The text of a key that is not stored.
constexpr const char* kMissingText = "MissingText";

// Text-file extensions by CurrentLanguageIndex: 0 "eng", 1 "ger", 2 "it".
constexpr int kTextLanguageCount = 3;
extern const char* const kTextLanguageExtensions[kTextLanguageCount];
// The extension for a language index; an index outside the table gives "eng".
const char* TextLanguageExtension(int languageIndex);

struct TextEntry {
  std::string key;   // lower case when created; as last written by Set afterwards
  std::string text;
  int32_t index = 0;          // position in the index array, in order of creation
  uint32_t stamp = 0;         // packed time stamp, 0 when none
  int32_t sourceFile = -1;    // position of the file in the loaded file names, -1 none
  uint32_t keyHash = 0;       // a full 32-bit hash of the lower-cased key
};

// Packed time stamp: bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 year; each value
// masked to its field.
uint32_t PackTextStamp(int day, int month, int year, int hour, int minute);

class TextDatabase {
 public:
  static constexpr int kBucketCount = 4096;

  // One run of a text file: printable bytes (code 33 and above, counted unsigned so code-page
  // letters are printable), or blanks (spaces and tabs) with the line end that follows them.
  struct Run {
    enum Kind { kPrintable, kBlank } kind = kPrintable;
    std::string_view text;  // the printable bytes, or the blanks
    bool lineEnd = false;   // a blank run that ends its line ("\n", a "\r" before it dropped)
  };

  // The parts of a stamp "day.month.year:hour.minute".
  struct Stamp {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  };

  TextDatabase();
  virtual ~TextDatabase();
  TextDatabase(const TextDatabase&) = delete;
  TextDatabase& operator=(const TextDatabase&) = delete;

  // The text of a key (case-insensitive); for a key that is not stored, "Missing key: "%s"\n"
  // goes to text.log and "MissingText" comes back. The pointer stays valid until the entry is
  // replaced or the database cleared.
  const char* Get(std::string_view key);
  // The text of an entry by index; "MissingText" outside 0..count-1. Such an index (the -1 of a
  // key that was missing when its index was looked up, above all) writes "Missing text index:
  // %d\n" to text.log, once per index until the database is cleared: callers look texts up by
  // index every frame, and a silent "MissingText" on the screen gave no clue where it came from.
  const char* GetByIndex(int32_t index) const;
  int32_t GetIndex(std::string_view key) const;
  // The text of a key the database holds, else the string itself (names that may be a key or
  // a text as it stands: a mission's name, its goals, briefing texts). Nothing is logged.
  const char* TextOrSelf(const std::string& keyOrText);
  int Has(std::string_view key) const;
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }

  // Loads a text file through the packed file system. 1 loaded, 0 when it does not open (or
  // cannot be read whole).
  int LoadFile(std::string_view path);
  // Loads the entries of a text held in memory, recording `fileIndex` in each stored entry
  // (LoadFile's work after reading the file). Any byte may appear, including zeros.
  void LoadText(std::string_view data, int32_t fileIndex);

  // Stores a text under a key; returns the entry's index (existing or new).
  int32_t Set(std::string_view key, std::string_view text);
  // Removes every entry and the file-name list, and stops the list taking duplicates.
  void Clear();
  TextEntry* Find(std::string_view key) const;
  static int Hash(std::string_view key);

  // Inner steps of loading.
  // The run at `position` (advancing it); false at the end of the data. Other control bytes
  // form no run and are stepped over.
  static bool NextToken(std::string_view data, size_t& position, Run& run);
  // Removes trailing bytes of code 32 and below.
  static void TrimRight(std::string& text);
  // Reads "day.month.year:hour.minute" from the start of `text`; true only when every
  // separator was found.
  static bool ParseStamp(std::string_view text, Stamp& stamp);
  void SetStamp(std::string_view key, int day, int month, int year, int hour, int minute);

  const StringList& FileNames() const { return fileNames_; }
  const TextEntry* EntryAt(int32_t index) const;

  // Back to the state right after construction (tests).
  void Reset();

 private:
  TextEntry* Find(std::string_view key, int bucket, uint32_t keyHash) const;
  void FinishEntry(const std::string& key, std::string& text, bool stampComplete, const Stamp& stamp,
                   int32_t fileIndex);

  // The bucket formula only looks at the last few bytes of a key, its length and its first
  // letter, so keys with a common ending pile up in a few buckets. Each bucket therefore keeps
  // its entries ordered by their full key hash and is searched by halving, not walked.
  struct BucketSlot {
    uint32_t keyHash;
    int32_t index;
  };
  std::array<std::vector<BucketSlot>, kBucketCount> buckets_;
  std::vector<std::unique_ptr<TextEntry>> entries_;  // the index array
  StringList fileNames_;
  mutable std::vector<int32_t> loggedMissingIndices_;  // indices GetByIndex has logged
};

// The one program-wide text database.
TextDatabase& Texts();
// Empties it as at program start (tests).
void ResetTexts();

// Start-up's loading of the texts: clears the database and loads every "data\texts\*.<ext>"
// file that the packed file system finds, <ext> from CurrentLanguageIndex. Returns the number of
// files loaded. (The caller logs "Initializing text database\n" before.)
int LoadTextDatabase();

}  // namespace kvz
