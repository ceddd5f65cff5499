// The airplane factory builds aircraft, smoking while it produces.
#pragma once

#include "buildings/b_factory.h"

namespace kvz {

class BAirplaneFactory : public BSmokingFactory {
 public:
  BAirplaneFactory();
  ~BAirplaneFactory() override;
};

}  // namespace kvz
