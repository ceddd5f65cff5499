// A tube piece server that records what the tubes net asks of the game server, installed while
// it lives.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "economy/tubes_net.h"

namespace kvz::test {

// Records what the tubes net asks of the game server.
class RecordingTubeServer final : public TubePieceServer {
 public:
  RecordingTubeServer() { InstallTubeServer(this); }
  ~RecordingTubeServer() override { InstallTubeServer(nullptr); }
  Entity* CreateTubePiece(int player, int32_t x, int32_t y, int32_t, uint16_t word, int32_t code) override {
    created[{x, y}] = word;
    codes.push_back(code);
    players.push_back(player);
    return nullptr;
  }
  void DestroyPiece(Entity* piece) override { destroyed.push_back(piece); }
  void EntityCommand(Entity* piece, int32_t command, int32_t argument) override {
    commands.push_back({piece, command, argument});
  }
  void ChangeTubeParams(Entity* piece, int32_t command, int32_t argument, int) override {
    changed.push_back({piece, command, argument});
  }
  void SendTubeCenters(int) override { ++sends; }
  void SetLastCHParamFlag(int) override { ++flags; }

  struct Command {
    Entity* piece;
    int32_t command;
    int32_t argument;
  };
  std::map<std::pair<int32_t, int32_t>, uint16_t> created;
  std::vector<int32_t> codes;
  std::vector<int> players;
  std::vector<Entity*> destroyed;
  std::vector<Command> commands;
  std::vector<Command> changed;
  int sends = 0;
  int flags = 0;
};

}  // namespace kvz::test
