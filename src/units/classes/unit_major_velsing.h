// The major: a foot soldier with the infantry shot; what makes him the major lies in his
// template.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitMajorVelsing : public InfantryUnit {};

}  // namespace kvz
