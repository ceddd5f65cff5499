// Fuzz target of the game server's dispatcher: received game messages carried out on a network
// computer with a small world of registered tanks of players 0-3. The first byte picks the
// computer (bit 0: the server, else a client; bits 1-3 its own player); then come messages, each
// a sender byte (its low three bits: the game player it comes from), a u16 length and the bytes
// (without the SafeID, which the driver gives in order). A barrier wait that a message starts
// ends its session after a few frames, as a host that leaves would. Whatever arrives, nothing
// crashes or reads outside its bounds, and the idle flag is set after every frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "entities/entity_world.h"
#include "net/fake_driver.h"
#include "net/game_server.h"
#include "net/net_services.h"
#include "ui/screens/game_renderer.h"

namespace {

// The loading screen of a network start: a barrier wait ends with the session.
class BarrierBreaker : public kvz::GameScreens {
 public:
  void UpdateLoadingScreen() override {
    if (++frames > 8) kvz::GetGameServer().ResetSession();
  }
  void SetLoadingProgress(float, const char*) override {}
  void AddLoadingProgress(float, const char*) override {}
  int frames = 0;
};

constexpr int kPlayers = 4;
constexpr int kTanksPerPlayer = 3;
constexpr size_t kMaxMessages = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kvz::test::EntityWorld world;
  BarrierBreaker loading;
  kvz::InstallScreenService(&loading);
  kvz::test::EntityWorld::Template("tank", "UnitNashorn", kvz::kCategoryUnit);
  for (int p = 0; p < kPlayers; ++p) {
    for (int k = 0; k < kTanksPerPlayer; ++k) kvz::test::EntityWorld::Spawn("tank", p, 40 * p, 40 * k);
  }
  kvz::test::FakeDriver driver;
  driver.server = (data[0] & 1) != 0;
  driver.own = (data[0] >> 1) & 7;
  driver.players = kPlayers;
  kvz::GameServer& server = kvz::GetGameServer();
  server.SetDriver(&driver);
  kvz::NetworkGameFlag() = 1;
  server.missionRunning = true;

  int32_t safeId = 7;
  size_t at = 1;
  for (size_t n = 0; n < kMaxMessages && at + 3 <= size; ++n) {
    const int sender = data[at] & 7;
    const size_t length = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    if (length > size - at || length > kvz::kMaxGameMessage) break;
    driver.Put(kvz::test::Bytes(data + at, data + at + length), sender, safeId);
    safeId += 8;
    at += length;
  }
  for (int frame = 0; frame < 4 && kvz::NetworkGameFlag() != 0; ++frame) {
    server.Update();
    if (!server.idle) std::abort();
  }

  kvz::NetworkGameFlag() = 0;
  server.missionRunning = false;
  server.SetDriver(nullptr);
  kvz::InstallScreenService(nullptr);
  return 0;
}
