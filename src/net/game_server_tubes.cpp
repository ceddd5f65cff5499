/*
 * Passes the tubes net's requests on to the game server. A stateless adapter implements the net's
 * server interface, and a single instance of it is installed for the net to call. Calls that name
 * a piece hand on only its id, while a new piece starts as a filled creation record that the
 * server turns into an entity.
 */
#include "net/game_server_tubes.h"

#include "buildings/building_base.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "game/turns.h"
#include "net/game_server.h"
#include "world/grid.h"

namespace kvz {

namespace {

class GameServerTubes final : public TubePieceServer {
 public:
  Entity* CreateTubePiece(int player, int32_t cellX, int32_t cellY, int32_t height, uint16_t word,
                          int32_t netCode) override {
    EntityCreateInfo info;
    info.templateName = "TubeCenter";
    info.owner = player;
    // The cell's centre: its grid position in world units and half a cell more.
    Grid::grid_to_world_int(2 * cellX, 2 * cellY, info.x, info.z);
    info.x += 8;
    info.z += 8;
    info.height = height;
    info.facing = 0;
    info.placement = -1;
    info.transport = kNoEntity;
    // The 16 bits are kept but read as signed, so 0xFFFF is stored as -1.
    info.tubeNodeValue = static_cast<int16_t>(word);
    info.tubeNodeValue2 = netCode;
    info.carriedTypeCode = 79;
    return GetGameServer().CreateEntity(info);
  }
  void DestroyPiece(Entity* piece) override { BuildingDestroyEntity(piece->Id()); }
  void EntityCommand(Entity* piece, int32_t command, int32_t argument) override {
    GetGameServer().EntityCommand(piece->Id(), command, argument);
  }
  // Single player: at once; a network game queues it for the player's next command batch.
  void ChangeTubeParams(Entity* piece, int32_t command, int32_t argument, int player) override {
    GetGameServer().ChangeTubeParamsDWORD(piece->Id(), command, argument, player);
  }
  void SendTubeCenters(int player) override { GetGameServer().SendTubeCenters(player); }
  void SetLastCHParamFlag(int player) override { GetGameServer().SetLastCHParamFlag(player); }
};

}  // namespace

void InstallGameServerTubes() {
  // Static because its address is handed over: the object lives until the program ends, and a
  // second call passes the same one.
  static GameServerTubes tubes;
  InstallTubeServer(&tubes);
}

// Applies the path directly in single player; in the other modes the call does nothing.
void GameServer::SendTubePathData(int player, const uint8_t* data, int length) {
  if (GetMode() == Mode::kSinglePlayer) ApplyRemoteTubePath(player, data, length);
}

}  // namespace kvz
