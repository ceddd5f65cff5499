// The light weapon factory builds light units, smoking while it produces.
#include "buildings/b_light_weapon_factory.h"

namespace kvz {

BLightWeaponFactory::BLightWeaponFactory() : BSmokingFactory("Smoke", "Smoke01") {}

BLightWeaponFactory::~BLightWeaponFactory() = default;

}  // namespace kvz
