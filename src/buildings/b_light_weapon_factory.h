// The light weapon factory builds light units, smoking while it produces.
#pragma once

#include "buildings/b_factory.h"

namespace kvz {

class BLightWeaponFactory : public BSmokingFactory {
 public:
  BLightWeaponFactory();
  ~BLightWeaponFactory() override;
};

}  // namespace kvz
