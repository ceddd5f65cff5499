// The heavy weapon factory builds heavy units.
#pragma once

#include "buildings/b_factory.h"

namespace kvz {

class BHeavyWeaponFactory : public BFactory {
 public:
  ~BHeavyWeaponFactory() override;
};

}  // namespace kvz
