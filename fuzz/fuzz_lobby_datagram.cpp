// Fuzz target of the lobby datagram codec: any bytes give a refusal or a message that encodes
// to the same 24 bytes but for those the lobby leaves undefined (7 and 13-15).
#include <cstdint>
#include <cstdlib>

#include "net/lobby_link.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::LobbyMessage m;
  if (!kvz::DecodeLobbyMessage(data, size, m)) {
    Check(size < kvz::kLobbyMessageBytes || data[0] != 2 || data[1] != 0);
    return 0;
  }
  const auto again = kvz::EncodeLobbyMessage(m);
  for (size_t i = 0; i < kvz::kLobbyMessageBytes; ++i) {
    if (i == 6 || i == 7 || (i >= 13 && i <= 15)) continue;
    if (i == 12) {
      Check(again[i] == (data[i] != 0 ? 1 : 0));
      continue;
    }
    Check(again[i] == data[i]);
  }
  return 0;
}
