// The airplane factory builds aircraft, smoking while it produces.
#include "buildings/b_airplane_factory.h"

namespace kvz {

BAirplaneFactory::BAirplaneFactory() : BSmokingFactory("Smoke01", "Smoke02") {}

BAirplaneFactory::~BAirplaneFactory() = default;

}  // namespace kvz
