// The heavy weapon factory builds heavy units.
#include "buildings/b_heavy_weapon_factory.h"

namespace kvz {

BHeavyWeaponFactory::~BHeavyWeaponFactory() = default;

}  // namespace kvz
