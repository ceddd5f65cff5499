// A rocket in flight: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "entities/static_objects.h"

namespace kvz {

class UnitRocket : public LightEntity {};

}  // namespace kvz
