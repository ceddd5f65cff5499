// The economic AI's buildings, put up by the game server.
#include "economy/eai_services.h"
#include "net/game_server.h"

namespace kvz {

Entity* GameServer::CreateEaiBuilding(const EAIBuildingOrder& order) {
  EntityCreateInfo info;
  info.templateName = order.templateName;
  info.owner = order.owner;
  info.x = order.x;
  info.z = order.z;
  info.height = order.height;
  info.facing = order.facing;
  info.creatorsWanted = order.creators;
  info.carriedTypeCode = 79;
  info.transport = kNoEntity;
  // Placed as a construction site (the record's default -1 would leave it unplaced).
  info.placement = 0;
  return CreateEntity(info);
}

}  // namespace kvz
