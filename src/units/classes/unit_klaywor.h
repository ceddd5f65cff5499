// The transformer: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include <cstdint>

#include "entities/unit_template.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitKlaywor : public TurretVehicle {
 public:
  // The type code of the building or emplacement it carries (79 when none is given).
  void SetEntityInside(int32_t typeCode) { carriedTypeCode = typeCode; }
  // The building or emplacement it stands for: the first template of the carried type code.
  const UnitTemplate* GetStandInTemplate() override {
    for (int32_t category : {kCategoryBuilding, kCategoryUnit}) {
      for (const UnitTemplate* t = TemplateListHead(category); t != nullptr; t = t->next) {
        if (t->typeCode == carriedTypeCode) return t;
      }
    }
    return nullptr;
  }
  int32_t carriedTypeCode = 79;
};

}  // namespace kvz
