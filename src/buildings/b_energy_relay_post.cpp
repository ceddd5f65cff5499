// The energy relay post: its panel offers no tube start (it is not joined by tubes).
#include "buildings/b_energy_relay_post.h"

namespace kvz {

BEnergyRelayPost::BEnergyRelayPost() { buildingFlags |= kBuildingNoTubes; }

BEnergyRelayPost::~BEnergyRelayPost() = default;

}  // namespace kvz
