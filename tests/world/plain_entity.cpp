// Entities for tests whose own includes must stay clear of the template headers.
#include "plain_entity.h"

#include "grid_fixture.h"

namespace kvz::test {

void ResetPlainEntities() {
  EntityWorld::Reset();
  GetGameState().AllocatePlayerTable();
}

Entity* SpawnPlainUnit(const char* templateName) {
  if (FindUnitTemplate(templateName, false) == nullptr) {
    UnitTemplate* t = EntityWorld::Template(templateName, "UnitNashorn", kCategoryUnit);
    SetFootprint(t, 10, 10, 10, 10, 10);
  }
  return EntityWorld::Spawn(templateName, 0, 0, 0);
}

}  // namespace kvz::test
