// Readers that cut one line or one token out of text held in memory. Every destination is
// given with its size and is never written past it.
#pragma once

#include <cstddef>
#include <string>

namespace kvz {

// Copies the characters of `text` up to (not including) the first carriage return or line
// feed, or the end, into `destination` and terminates it. At most destinationSize - 1
// characters are copied, and with `maximum` > 0 at most maximum - 1; a line cut there leaves
// its rest for the next call. Then one carriage return and then one line feed are skipped.
// Returns the position reached (the terminating zero at the end of the text), or null when
// `text` is null or empty, or when the destination has no room even for the terminator.
const char* ReadTextLine(char* destination, size_t destinationSize, const char* text, int maximum = -1);
// The same into a string (bounded only by `maximum`).
const char* ReadTextLine(std::string& destination, const char* text, int maximum = -1);

// Skips blanks and tabs, then copies the bytes above 0x20 and below 0x80 (a byte with the high
// bit set ends the token) into `destination`, at most destinationSize - 1 of them, and
// terminates it. Returns the position of the first byte not copied, or null when `text` is
// null or empty, or when the destination has no room even for the terminator.
const char* ReadTextToken(char* destination, size_t destinationSize, const char* text);
const char* ReadTextToken(std::string& destination, const char* text);

}  // namespace kvz
