// Fuzz target of the multiplayer setup screen's model: sequences of setup messages (100-113, well
// formed or not, from any sender) into a host's and a client's model, with a logo step after
// each. The slots, rows and start table stay within their bounds and nothing crashes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/multiplayer_services.h"
#include "net/net_services.h"
#include "net/setup_model.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckModel(const kvz::SetupModel& model) {
  int used = 0;
  for (const kvz::SetupSlot& slot : model.Slots()) {
    if (!slot.used) continue;
    ++used;
    Check(slot.row >= 0 && slot.row < 8);
    Check(slot.alliance == 0 || slot.alliance == 1);
    Check(slot.name.size() <= kvz::kSetupNameMax);
  }
  Check(used <= 8 && model.HumanCount() <= used);
  for (int32_t state : model.RowStates()) Check(state >= 0 && state <= 3);
  Check(model.ShownRows() >= 0 && model.ShownRows() <= 8);
}

// Logo caches write their files below the working folder: a folder of the run's own, removed
// with what it holds when the run ends.
struct ScratchFolder {
  ScratchFolder() {
    char pattern[] = "/tmp/kvz_fuzz_setup_XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

void EnterScratchFolder() { static ScratchFolder folder; }

}  // namespace

// Input: records of {computer (bit 0: the client), sender, length, length bytes of message}.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  EnterScratchFolder();
  MapDescription& map = CurrentMapDescription();
  map.name = "netdemo";
  map.islandCount = 4;
  map.islandNames = {"A", "B", "C", "D"};
  uint32_t clock = 1000;
  auto link = [&clock](bool server, int own) {
    SetupModel::Link l;
    l.server = server;
    l.ownSetup = own;
    l.send = [](const uint8_t* m, int length, int to) {
      Check(m != nullptr && length >= 2 && (to == kSetupToAll || (to >= 0 && to < 8)));
      return length;
    };
    l.now = [&clock] { return clock; };
    l.connected = [] { return true; };
    l.settings = [] { return SetupSettings{"netdemo", 1, -1, 0}; };
    l.logoFiles = {"player0.tga", "player1.tga"};
    return l;
  };
  SetupModel host(link(true, 0), 4);
  host.PlayerNameCallback("Host", 0, false);
  SetupModel client(link(false, 1), 0);
  client.PlayerNameCallback("Ann", 1, false);
  host.PlayerNameCallback("Ann", 1, false);
  size_t at = 0;
  while (at + 4 <= size) {
    SetupModel& target = (data[at] & 1) ? client : host;
    const int sender = data[at + 1] % 10;  // 8 and 9: nobody
    const size_t length = data[at + 2] | (size_t{data[at + 3]} << 8);
    at += 4;
    const size_t take = length < size - at ? length : size - at;
    target.HandleMessage(data + at, static_cast<int>(take), sender);
    at += take;
    clock += 41;
    host.LogoStep();
    client.LogoStep();
    CheckModel(host);
    CheckModel(client);
  }
  host.Play();
  CheckModel(host);
  PlayerHasCustomLogo().fill(0);
  SetupStartTable().fill(0xff);
  return 0;
}
