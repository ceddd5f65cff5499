// kvz-mission --ai-map P: what player P's tactical AI made of the map at its mission start.
#pragma once

namespace kvz_mission {

// Prints "square I R C cluster X Y class K" for every square of the player's AI that has a
// cluster, then "tile X Y T water 0xWW pass 0xPPPPPPPP cost C" for every tile of those clusters;
// nothing when the player has no AI.
void PrintAiMap(int player);

}  // namespace kvz_mission
