// Line and token readers over text in memory.
#include "game/text_readers.h"

#include <limits>

namespace kvz {

namespace {

// Cuts text in memory into lines or tokens, each call returning the position from which the caller
// makes the next one; null means that nothing was left to read. Tokens stop at a line end without
// stepping over it, so repeated token reads there give empty tokens until a line read moves past
// it.
bool EndsLine(char c) { return c == '\0' || c == '\r' || c == '\n'; }

bool InToken(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x80;
}

// Moves past the line end: one carriage return, then one line feed.
const char* SkipLineEnd(const char* p) {
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  return p;
}

// Takes the smaller of the room and maximum - 1, so room 79 with maximum 10 gives 9; a maximum of
// zero or less sets no limit.
size_t LineLimit(size_t room, int maximum) {
  if (maximum > 0 && static_cast<size_t>(maximum - 1) < room) return static_cast<size_t>(maximum - 1);
  return room;
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

}  // namespace

const char* ReadTextLine(char* destination, size_t destinationSize, const char* text, int maximum) {
  if (destination == nullptr || destinationSize == 0) return nullptr;
  destination[0] = '\0';
  if (text == nullptr || text[0] == '\0') return nullptr;
  size_t limit = LineLimit(destinationSize - 1, maximum);
  size_t n = 0;
  const char* p = text;
  while (n < limit && !EndsLine(*p)) destination[n++] = *p++;
  destination[n] = '\0';
  // At a cut line p stands on an ordinary character and nothing is skipped; a line of exactly
  // limit characters still has its line end skipped here.
  return SkipLineEnd(p);
}

const char* ReadTextLine(std::string& destination, const char* text, int maximum) {
  destination.clear();
  if (text == nullptr || text[0] == '\0') return nullptr;
  size_t limit = LineLimit(std::numeric_limits<size_t>::max(), maximum);
  const char* p = text;
  while (destination.size() < limit && !EndsLine(*p)) destination.push_back(*p++);
  return SkipLineEnd(p);
}

const char* ReadTextToken(char* destination, size_t destinationSize, const char* text) {
  if (destination == nullptr || destinationSize == 0) return nullptr;
  destination[0] = '\0';
  if (text == nullptr || text[0] == '\0') return nullptr;
  const char* p = SkipBlanks(text);
  size_t n = 0;
  while (n + 1 < destinationSize && InToken(*p)) destination[n++] = *p++;
  destination[n] = '\0';
  return p;
}

const char* ReadTextToken(std::string& destination, const char* text) {
  destination.clear();
  if (text == nullptr || text[0] == '\0') return nullptr;
  const char* p = SkipBlanks(text);
  while (InToken(*p)) destination.push_back(*p++);
  return p;
}

}  // namespace kvz
