// The owned copy of a text that an object keeps (strings kept by objects are their own copies).
#pragma once

#include <memory>

namespace kvz {

// A new copy of the zero-terminated text with its terminating zero; null for a null text. An
// empty text gives a one-character copy holding the zero.
std::unique_ptr<char[]> DuplicateString(const char* text);

}  // namespace kvz
