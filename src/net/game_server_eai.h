// The economic AI as the program installs it: the build plan and the tube-route pathfinder the
// economy makes for every player. (The plan's buildings are created through the game server's
// seam, GameServerServices::CreateEaiBuilding.)
#pragma once

#include "economy/eai_services.h"

namespace kvz {

void InstallEconomicAi();

}  // namespace kvz
