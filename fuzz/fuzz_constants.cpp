// Fuzz target of the game constants file: the input applied as GameConstants.def text, and split
// into lines through a small buffer; the constants are put back afterwards.
#include <cstdint>
#include <string>

#include "game/game_constants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  kvz::ApplyGameConstantsText(text, size);
  const std::string copy(text, size);
  char line[16];
  for (const char* p = copy.c_str(); (p = kvz::CopyTextLine(line, sizeof line, p)) != nullptr;) {
  }
  kvz::ResetGameConstants();
  return 0;
}
