// The text database: the marker parser, the 4096-bucket hash of keys and the index array.
// Reading files through the packed file system lives in text_database_file.cpp.
#include "base/text_database.h"

#include <algorithm>

#include "base/log_manager.h"
#include "platform/sys.h"

namespace kvz {

// Turns marked-up text into keyed entries and serves them by key, ignoring letter case, or by
// index. LoadText gathers runs from NextToken until the next marker, and FinishEntry then stores
// the collected text through Set. An entry sits in entries_ at its own index, while the buckets
// hold only hashes and indices, sorted by hash. Entries are only appended, so an index stays good
// until Clear.
const char* const kTextLanguageExtensions[kTextLanguageCount] = {"eng", "ger", "it"};

const char* TextLanguageExtension(int languageIndex) {
  if (languageIndex < 0 || languageIndex >= kTextLanguageCount) return kTextLanguageExtensions[0];
  return kTextLanguageExtensions[languageIndex];
}

uint32_t PackTextStamp(int day, int month, int year, int hour, int minute) {
  auto field = [](int value, uint32_t bits, uint32_t shift) {
    return (static_cast<uint32_t>(value) & ((1u << bits) - 1)) << shift;
  };
  // The year takes the highest bits and the minute the lowest, so comparing two stamps as unsigned
  // numbers orders them by time. A value too large for its field loses its upper bits: minute 64
  // becomes 0.
  return field(minute, 6, 0) | field(hour, 5, 6) | field(day, 5, 11) | field(month, 4, 16) | field(year, 12, 20);
}

TextDatabase::TextDatabase() = default;

TextDatabase::~TextDatabase() { Clear(); }

namespace {

// The bucket of a key and, in the same pass, a full 32-bit hash (FNV-1a) of its lower-cased
// bytes, by which a bucket is ordered.
int HashKey(std::string_view key, uint32_t& full) {
  uint32_t s = 0;
  uint32_t f = 2166136261u;
  for (char ch : key) {
    uint32_t c = static_cast<unsigned char>(platform::ToLowerAscii(ch));
    s = (2 * (c + s)) & 0xFF;
    f = (f ^ c) * 16777619u;
  }
  full = f;
  uint32_t first = key.empty() ? 0 : static_cast<unsigned char>(platform::ToLowerAscii(key[0]));
  // Bits 0-1 come from the first letter, 2-8 from the running sum and 9-11 from the length, so the
  // result is always 0 to 4095. For "a" (97) the sum is 194, giving 388 + 512 + 1 = 901.
  return static_cast<int>(((s * 2) & 0x1FC) | ((key.size() % 8) * 512) | (first & 3));
}

}  // namespace

int TextDatabase::Hash(std::string_view key) {
  uint32_t full;
  return HashKey(key, full);
}

TextEntry* TextDatabase::Find(std::string_view key) const {
  uint32_t full;
  int bucket = HashKey(key, full);
  return Find(key, bucket, full);
}

TextEntry* TextDatabase::Find(std::string_view key, int bucket, uint32_t keyHash) const {
  const std::vector<BucketSlot>& slots = buckets_[static_cast<size_t>(bucket)];
  auto at = std::lower_bound(slots.begin(), slots.end(), keyHash,
                             [](const BucketSlot& s, uint32_t h) { return s.keyHash < h; });
  // Different keys can share a full hash, so each slot with an equal hash is checked against the
  // key itself.
  for (; at != slots.end() && at->keyHash == keyHash; ++at) {
    TextEntry* e = entries_[static_cast<size_t>(at->index)].get();
    if (platform::EqualsI(e->key, key)) return e;
  }
  return nullptr;
}

const char* TextDatabase::Get(std::string_view key) {
  if (const TextEntry* e = Find(key)) return e->text.c_str();
  LogText("Missing key: \"%.*s\"\n", static_cast<int>(key.size()), key.empty() ? "" : key.data());
  return kMissingText;
}

const char* TextDatabase::GetByIndex(int32_t index) const {
  if (const TextEntry* e = EntryAt(index)) return e->text.c_str();
  // Each missing index is logged once until Clear, so a caller asking repeatedly does not flood
  // the log; Get, by contrast, logs every miss.
  if (std::find(loggedMissingIndices_.begin(), loggedMissingIndices_.end(), index) == loggedMissingIndices_.end()) {
    loggedMissingIndices_.push_back(index);
    LogText("Missing text index: %d\n", static_cast<int>(index));
  }
  return kMissingText;
}

const TextEntry* TextDatabase::EntryAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

int32_t TextDatabase::GetIndex(std::string_view key) const {
  const TextEntry* e = Find(key);
  return e ? e->index : -1;
}

int TextDatabase::Has(std::string_view key) const { return Find(key) ? 1 : 0; }

// Without a matching entry the result points into the argument, so that string must outlive the
// use of the pointer.
const char* TextDatabase::TextOrSelf(const std::string& keyOrText) {
  const TextEntry* e = keyOrText.empty() ? nullptr : Find(keyOrText);
  return e ? e->text.c_str() : keyOrText.c_str();
}

int32_t TextDatabase::Set(std::string_view key, std::string_view text) {
  uint32_t full;
  int bucket = HashKey(key, full);
  if (TextEntry* e = Find(key, bucket, full)) {
    // The new spelling differs at most in letter case, which the hash ignores, so the entry's
    // bucket slot remains right.
    e->key.assign(key);  // the key as written this time, not lower-cased
    e->text.assign(text);
    return e->index;
  }
  auto entry = std::make_unique<TextEntry>();
  entry->key.reserve(key.size());
  for (char c : key) entry->key += platform::ToLowerAscii(c);
  entry->text.assign(text);
  entry->index = GetCount();
  entry->keyHash = full;
  std::vector<BucketSlot>& slots = buckets_[static_cast<size_t>(bucket)];
  // The slot goes in behind those with the same hash, keeping the order that the binary search in
  // Find relies on.
  auto at = std::upper_bound(slots.begin(), slots.end(), full,
                             [](uint32_t h, const BucketSlot& s) { return h < s.keyHash; });
  slots.insert(at, BucketSlot{full, entry->index});
  entries_.push_back(std::move(entry));
  return entries_.back()->index;
}

void TextDatabase::SetStamp(std::string_view key, int day, int month, int year, int hour, int minute) {
  if (TextEntry* e = Find(key)) e->stamp = PackTextStamp(day, month, year, hour, minute);
}

void TextDatabase::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() alone would not do.
  for (std::vector<BucketSlot>& slots : buckets_) std::vector<BucketSlot>().swap(slots);
  entries_.clear();
  entries_.shrink_to_fit();
  loggedMissingIndices_.clear();
  fileNames_.Clear();
  fileNames_.SetAllowDuplicates(false);
}

void TextDatabase::Reset() {
  Clear();
  // This has to follow Clear, which leaves the file list refusing duplicates.
  fileNames_.SetAllowDuplicates(true);
  fileNames_.SetSorted(false);
}

// ---------------------------------------------------------------- loading

bool TextDatabase::NextToken(std::string_view data, size_t& position, Run& run) {
  while (position < data.size()) {
    auto c = static_cast<unsigned char>(data[position]);
    size_t start = position;
    if (c >= 33) {
      while (position < data.size() && static_cast<unsigned char>(data[position]) >= 33) ++position;
      run.kind = Run::kPrintable;
      run.text = data.substr(start, position - start);
      run.lineEnd = false;
      return true;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      while (position < data.size() && (data[position] == ' ' || data[position] == '\t')) ++position;
      run.kind = Run::kBlank;
      run.text = data.substr(start, position - start);
      // Takes "\r\n" or "\n" as one line end and leaves it out of the run's text. A lone '\r' is
      // consumed as well, but yields an empty run without a line end.
      if (position < data.size() && data[position] == '\r') ++position;
      run.lineEnd = position < data.size() && data[position] == '\n';
      if (run.lineEnd) ++position;
      return true;
    }
    ++position;  // any other control byte forms no run
  }
  return false;
}

void TextDatabase::TrimRight(std::string& text) {
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32) --n;
  text.resize(n);
}

bool TextDatabase::ParseStamp(std::string_view text, Stamp& stamp) {
  // The runtime's integer conversion wants a terminated text.
  std::string s(text);
  auto number = [&s](size_t at) { return platform::StrToIntC(s.c_str() + at, nullptr); };
  stamp.day = number(0);
  static const char kSeparators[] = {'.', '.', ':', '.'};
  int* fields[] = {&stamp.month, &stamp.year, &stamp.hour, &stamp.minute};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t sep = s.find(kSeparators[i], i == 0 ? 0 : at + 1);
    // The fields before the missing separator are already written by now, so the stamp may be used
    // only when the result is true. A full one reads "3.12.2001:18.30".
    if (sep == std::string::npos) return false;
    at = sep;
    *fields[i] = number(at + 1);
  }
  return true;
}

void TextDatabase::FinishEntry(const std::string& key, std::string& text, bool stampComplete, const Stamp& stamp,
                               int32_t fileIndex) {
  TrimRight(text);
  // A marker with nothing but blanks after it stores nothing, so an earlier text under the same
  // key survives.
  if (key.empty() || text.empty()) return;
  TextEntry* entry = entries_[static_cast<size_t>(Set(key, text))].get();
  // Without a complete stamp, an entry that existed before keeps its old one.
  if (stampComplete) entry->stamp = PackTextStamp(stamp.day, stamp.month, stamp.year, stamp.hour, stamp.minute);
  entry->sourceFile = fileIndex;
}

void TextDatabase::LoadText(std::string_view data, int32_t fileIndex) {
  std::string key;
  std::string text;
  Stamp stamp;
  bool stampComplete = false;
  bool firstRun = true;  // the first run of the file or after a marker
  size_t position = 0;
  Run run;
  while (NextToken(data, position, run)) {
    if (firstRun) {
      firstRun = false;
      // Only one blank run is dropped, so "#KEY#", a line end and "Hello" give "Hello", while an
      // empty line in between stays as a leading '\n'.
      if (run.kind == Run::kBlank) continue;  // the rest of the marker's line
    }
    // A marker is any unbroken run that starts and ends with '#', even in the middle of a line.
    // "#KEY#" carries no stamp; "#KEY#3.12.2001:18.30#" does.
    if (run.kind == Run::kPrintable && run.text.front() == '#' && run.text.back() == '#') {
      FinishEntry(key, text, stampComplete, stamp, fileIndex);
      text.clear();
      firstRun = true;
      stampComplete = false;
      size_t second = run.text.find('#', 1);
      if (second == std::string_view::npos) {
        key.clear();  // a lone '#': what follows belongs to no key
        continue;
      }
      key.assign(run.text.substr(1, second - 1));
      std::string_view rest = run.text.substr(second + 1);
      if (!rest.empty()) stampComplete = ParseStamp(rest, stamp);
      continue;
    }
    text.append(run.text);
    if (run.lineEnd) text += '\n';
  }
  // No marker follows the last entry, so it is stored here.
  FinishEntry(key, text, stampComplete, stamp, fileIndex);
}

// ---------------------------------------------------------------- the program-wide instance

TextDatabase& Texts() {
  static TextDatabase database;
  return database;
}

void ResetTexts() { Texts().Reset(); }

}  // namespace kvz
