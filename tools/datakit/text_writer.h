// Writer of text-database files: "#key#" (or "#key#d.m.y:h.min#") marker lines, each followed
// by its text, with CRLF or LF line ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::datakit {

struct TextFileStamp {
  int day = 1, month = 1, year = 2000, hour = 0, minute = 0;
};

struct TextFileEntry {
  std::string key;
  std::string text;  // inner line ends as "\n"
  std::optional<TextFileStamp> stamp;
};

enum class TextLineEnd { kCrLf, kLf };

// True when a key comes back from a text file as written: not empty, and no '#' and no byte of
// code 32 or below.
bool IsStorableTextKey(std::string_view key);
// True when a text comes back from a text file exactly: not empty, no trailing byte of code 32
// or below, no control byte but tab and "\n", and no word that begins and ends with '#'.
bool IsStorableText(std::string_view text);

class TextFileWriter {
 public:
  explicit TextFileWriter(TextLineEnd lineEnd = TextLineEnd::kCrLf) : lineEnd_(lineEnd) {}

  TextFileWriter& Add(std::string key, std::string text);
  TextFileWriter& Add(std::string key, std::string text, TextFileStamp stamp);
  TextFileWriter& Add(TextFileEntry entry);
  // Text written as it stands (comments before the first marker, deliberate damage).
  TextFileWriter& Raw(std::string_view bytes);

  // The file: each entry's marker line, its text and a line end.
  std::string str() const;
  size_t size() const { return out_.size(); }
  // Writes the file below `root` at a game path such as "data\texts\menu.eng".
  bool WriteTo(const std::string& root, std::string_view gamePath) const;

 private:
  TextLineEnd lineEnd_;
  std::string out_;
};

// The marker of an entry: "#key#" or "#key#d.m.y:h.min#".
std::string TextMarker(std::string_view key, const std::optional<TextFileStamp>& stamp);

// A credits text (data\texts\credits.e): the lines joined by line ends, a line end after the
// last one too when `finalLineEnd`.
std::string CreditsText(const std::vector<std::string>& lines, TextLineEnd lineEnd = TextLineEnd::kCrLf,
                        bool finalLineEnd = false);

}  // namespace kvz::datakit
