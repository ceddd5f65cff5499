// The economic AI as the program installs it: the build plan and the tube-route pathfinder the
// economy makes for every player, and the creation of the plan's buildings through the game
// server.
#pragma once

#include "economy/eai_services.h"

namespace kvz {

void InstallEconomicAi();
// The game server's creation of a building the economic AI places.
Entity* CreateEaiBuildingThroughServer(const EAIBuildingOrder& order);

}  // namespace kvz
