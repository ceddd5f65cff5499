// The owned copy of a text: see duplicate_string.h.
#include "base/duplicate_string.h"

#include <cstring>

namespace kvz {

std::unique_ptr<char[]> DuplicateString(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t size = std::strlen(text) + 1;
  auto copy = std::make_unique<char[]>(size);
  std::memcpy(copy.get(), text, size);
  return copy;
}

}  // namespace kvz
