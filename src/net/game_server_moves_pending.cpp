// Until the move paths are merged in, the game server moves no unit: these bodies stand for its
// moves and are replaced together with this file.
#include "net/game_server.h"

namespace kvz {

void GameServerNetwork::MoveUnit(Entity*, std::unique_ptr<FRPath>, EntityID) {}
void GameServerNetwork::EndMove(EntityID, int) {}
void GameServer::MoveUnit(Entity*, FRPath*, EntityID) {}
void GameServer::EndMove(EntityID, int) {}

}  // namespace kvz
