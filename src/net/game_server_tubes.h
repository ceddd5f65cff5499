// The game server's tube operations for the tubes net: a tube piece is created through the game
// server (which hands it back to the net through the entity hook), commands and destructions go
// through it. A single-player game carries everything out at once; the batches of a network
// game are the network code's.
#pragma once

namespace kvz {

void InstallGameServerTubes();

}  // namespace kvz
