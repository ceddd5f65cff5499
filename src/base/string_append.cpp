// printf onto the end of a text; see string_append.h.
#include "base/string_append.h"

#include <cstdio>

namespace kvz {

// Formats twice, first to measure and then straight into the grown string; the measuring pass uses
// up its va_list, so it gets a copy.
void AppendFormatV(std::string& out, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return;
  const size_t at = out.size();
  // One byte extra for vsnprintf's terminator, cut off again afterwards.
  out.resize(at + static_cast<size_t>(length) + 1);
  std::vsnprintf(out.data() + at, static_cast<size_t>(length) + 1, format, args);
  out.resize(at + static_cast<size_t>(length));
}

void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(out, format, args);
  va_end(args);
}

}  // namespace kvz
