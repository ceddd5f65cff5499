// The commando: a foot soldier with the infantry shot; what makes him a commando lies in his
// template.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitCommando : public InfantryUnit {};

}  // namespace kvz
