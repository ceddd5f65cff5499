// Writer of text-database files for fixtures and the demo data.
#include "datakit/text_writer.h"

#include <cstdio>

#include "datakit/datakit.h"

namespace kvz::datakit {

bool IsStorableTextKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    // The cast keeps bytes of 128 and up positive where char is signed; without it a letter such
    // as 0xE4 would count as negative and be refused.
    if (c == '#' || static_cast<unsigned char>(c) <= 32) return false;
  }
  return true;
}

bool IsStorableText(std::string_view text) {
  // Blanks are refused at the end but not at the start: " a" passes, "a " does not, and a text of
  // nothing but blanks fails here too.
  if (text.empty() || static_cast<unsigned char>(text.back()) <= 32) return false;
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 && c != '\t' && c != '\n') return false;
    if (c <= 32) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) > 32) ++i;
    // Here i is one past the word. "#a#" is refused and so is a lone "#", whose first and last
    // byte are the same; "a#b#" passes.
    if (text[start] == '#' && text[i - 1] == '#') return false;  // it would open an entry
  }
  return true;
}

std::string TextMarker(std::string_view key, const std::optional<TextFileStamp>& stamp) {
  std::string marker = "#" + std::string(key) + "#";
  if (stamp) {
    // Five ints of at most 11 characters, five separators and the final zero need 61 bytes, so the
    // stamp fits uncut.
    char text[96];
    std::snprintf(text, sizeof text, "%d.%d.%d:%d.%d#", stamp->day, stamp->month, stamp->year, stamp->hour,
                  stamp->minute);
    marker += text;
  }
  return marker;
}

TextFileWriter& TextFileWriter::Add(std::string key, std::string text) {
  return Add(TextFileEntry{std::move(key), std::move(text), std::nullopt});
}

TextFileWriter& TextFileWriter::Add(std::string key, std::string text, TextFileStamp stamp) {
  return Add(TextFileEntry{std::move(key), std::move(text), stamp});
}

TextFileWriter& TextFileWriter::Add(TextFileEntry entry) {
  const char* eol = lineEnd_ == TextLineEnd::kCrLf ? "\r\n" : "\n";
  out_ += TextMarker(entry.key, entry.stamp);
  out_ += eol;
  // A "\r" is copied like other bytes, so a text holding "\r\n" would get "\r\r\n" in a CRLF file.
  for (char c : entry.text) {
    if (c == '\n') {
      out_ += eol;
    } else {
      out_ += c;
    }
  }
  out_ += eol;
  return *this;
}

TextFileWriter& TextFileWriter::Raw(std::string_view bytes) {
  out_.append(bytes);
  return *this;
}

std::string TextFileWriter::str() const { return out_; }

bool TextFileWriter::WriteTo(const std::string& root, std::string_view gamePath) const {
  return WriteGameFile(root, gamePath, out_);
}

std::string CreditsText(const std::vector<std::string>& lines, TextLineEnd lineEnd, bool finalLineEnd) {
  const char* end = lineEnd == TextLineEnd::kCrLf ? "\r\n" : "\n";
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    // An empty list gives an empty text even with finalLineEnd, since line ends are added inside
    // the loop.
    if (i + 1 < lines.size() || finalLineEnd) out += end;
  }
  return out;
}

}  // namespace kvz::datakit
