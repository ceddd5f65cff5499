// Fuzz target of the lobby's parameter file reader: any text gives a link whose nickname, logo
// list and player numbers stay within the reader's sizes, and reads alike twice.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/lobby_link.h"
#include "platform/net/socket.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class FixedSockets final : public kvz::platform::net::SocketFactory {
 public:
  std::unique_ptr<kvz::platform::net::UdpSocket> Open() override { return nullptr; }
  std::string HostName() override { return "fuzz"; }
  uint32_t OwnAddress(uint32_t) override { return 0x0a000002u; }  // 10.0.0.2
  void Pump() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FixedSockets sockets;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kvz::LobbyLink first(sockets);
  const bool ok = first.LoadParameters(text);
  Check(first.Nickname().size() <= kvz::kLobbyNicknameMax);
  Check(first.LogoFiles().size() <= static_cast<size_t>(kvz::kLobbyPlayers));
  for (const std::string& logo : first.LogoFiles()) Check(logo.find('\n') == std::string::npos);
  const int32_t turn = first.Settings().turnTimeLimit;
  Check(turn == -1 || (first.SetFields() & kvz::kLobbyFieldTurnTime) != 0);
  Check(turn == -1 || (turn >= 60 && turn <= kvz::kLobbyTurnMinutesMax * 60));
  kvz::LobbyLink second(sockets);
  Check(second.LoadParameters(text) == ok);
  Check(second.Nickname() == first.Nickname() && second.OwnLobbyId() == first.OwnLobbyId() &&
        second.LogoFiles() == first.LogoFiles() && second.SetFields() == first.SetFields());
  return 0;
}
