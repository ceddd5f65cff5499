// DefWriter: definition-file text in the conventions of the files the game writes.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/def_reader.h"
#include "platform/sys.h"

namespace kvz {

namespace {

void AppendHex(std::string& out, uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, " 0x%0*x", width, value);
  out += buffer;
}

}  // namespace

DefWriter& DefWriter::Block(std::string_view keyword) {
  out_ += keyword;
  return *this;
}

DefWriter& DefWriter::Command(std::string_view keyword, std::string_view indent) {
  out_ += indent;
  out_ += keyword;
  return *this;
}

DefWriter& DefWriter::Str(std::string_view text) {
  // The syntax has no escapes: a quote would end the string early and a zero byte would end the
  // whole file, so neither may reach the output.
  out_ += " \"";
  for (char c : text) {
    if (c == '"') {
      out_ += '\'';
    } else if (c != '\0') {
      out_ += c;
    }
  }
  out_ += '"';
  return *this;
}

DefWriter& DefWriter::Word(std::string_view word) {
  out_ += ' ';
  out_ += word;
  return *this;
}

DefWriter& DefWriter::Hex8(uint32_t value) {
  AppendHex(out_, value, 8);
  return *this;
}

DefWriter& DefWriter::Hex2(uint32_t value) {
  AppendHex(out_, value, 2);
  return *this;
}

DefWriter& DefWriter::Hex(uint32_t value) {
  AppendHex(out_, value, 1);
  return *this;
}

std::string FormatCFloat(double value, int decimals) {
  // Fixed notation, six decimals unless a writer asks for another count. A value that is no
  // number would make a whole file unreadable ("inf" and "nan" are no number tokens).
  if (std::isnan(value)) value = 0.0;
  if (std::isinf(value)) value = value > 0 ? FLT_MAX : -FLT_MAX;
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                              decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals));
  if (result.ec != std::errc()) return "0.000000";
  return std::string(buffer, result.ptr);
}

DefWriter& DefWriter::Float(double value, int decimals) {
  out_ += ' ';
  out_ += FormatCFloat(value, decimals);
  return *this;
}

DefWriter& DefWriter::Int(int32_t value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_ += ' ';
  out_.append(buffer, result.ptr);
  return *this;
}

bool DefWriter::Save(std::string_view gamePath) const { return platform::WriteFileAtomic(gamePath, out_); }

}  // namespace kvz
