// The construction drone: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "entities/static_objects.h"

namespace kvz {

class UnitCreator : public LightEntity {};

}  // namespace kvz
