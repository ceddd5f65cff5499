// Fuzz target of the tubes net's loaders and of another player's tube path. The first byte picks
// the input: 0 and 1 an eaipaths or eaipthpl file, 2 an eaibldpl file, 3 a remote path message
// applied to player 1's small net (one run) through the player economies. A refused file leaves
// the chain or list empty and names its reason; a loaded graph has both ends of every path among
// its nodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "economy/economy_install.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "game/game_state.h"
#include "game/turns.h"
#include "render/chunk_file.h"

namespace {

void CheckGraph(const kvz::TubeGraph* g) {
  std::set<const kvz::TubeNode*> nodes;
  for (const kvz::TubeNode* n = g->nodes; n != nullptr; n = n->next) nodes.insert(n);
  for (const kvz::TubePath* p = g->paths; p != nullptr; p = p->next) {
    if (nodes.count(p->from) == 0 || nodes.count(p->to) == 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  kvz::TubesNet net(0);
  std::string reason;
  if (mode <= 1) {
    kvz::ChunkFileReader reader(rest, n);
    if (net.LoadPathsFrom(reader, mode, &reason)) {
      const kvz::TubeGraph* g = mode == 0 ? net.built : net.planned;
      if (g == nullptr) std::abort();
      CheckGraph(g);
    } else if (reason.empty() || net.built != nullptr || net.planned != nullptr) {
      std::abort();
    }
  } else if (mode == 2) {
    kvz::ChunkFileReader reader(rest, n);
    if (!net.LoadPlansFrom(reader, &reason) && (reason.empty() || net.plannedBuildings != nullptr)) std::abort();
  } else {
    // Another player's segment: refused unless it is 16 octets of a straight or diagonal segment
    // inside the grid; an accepted one joins player 1's net of one run.
    kvz::GameStateStruct& game = kvz::GetGameState();
    if (game.Player(1) == nullptr) {
      kvz::InstallEconomy(nullptr);
      game.AllocatePlayerTable();
      kvz::ProgramEconomy().MakePlayerEconomy(*game.Player(1));
    }
    game.localPlayer = 0;
    kvz::PlayerRecord* player = game.Player(1);
    kvz::PlayerEconomy& economy = *player->economy;
    economy.owner = player;
    economy.tubesNet = std::make_unique<kvz::TubesNet>(1);
    economy.tubesNet->RouteSegment(100, 100, 110, 100, nullptr, nullptr);
    const bool accepted = kvz::ApplyRemoteTubePath(1, rest, static_cast<int>(n));
    if (accepted) {
      if (n != 16) std::abort();
      for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<int32_t>(rest[4 * i] | rest[4 * i + 1] << 8 | rest[4 * i + 2] << 16 |
                                            static_cast<uint32_t>(rest[4 * i + 3]) << 24);
        if (c < 0 || c > 8191) std::abort();
      }
    }
    CheckGraph(economy.tubesNet->built);
    economy.tubesNet.reset();
  }
  return 0;
}
