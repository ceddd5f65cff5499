// The land mine: laid by infantry, never selected, hidden from all but foot soldiers, and used up
// by its own attack (its fire routine destroys it; the shot still lands, as the bullet finds its
// shooter by id). A "_mine" marker shows while the local side knows the mine.
#pragma once

#include <cstdint>

#include "units/land_unit.h"

namespace kvz {

class UnitMine : public LandUnit {
 public:
  UnitMine();

  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t mine_node = -1;
};

}  // namespace kvz
