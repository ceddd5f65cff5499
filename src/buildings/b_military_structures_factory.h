// The military structures factory builds the Klaywors that carry the ordered structures.
#pragma once

#include "buildings/b_factory.h"

namespace kvz {

class BMilitaryStructuresFactory : public BFactory {
 public:
  ~BMilitaryStructuresFactory() override;
};

}  // namespace kvz
