// Entities for tests whose own includes must stay clear of the template headers: the entity
// world's reset and a unit made from a template with a small footprint.
#pragma once

namespace kvz {
class Entity;
}

namespace kvz::test {

void ResetPlainEntities();
// A unit of player 0 at the world origin.
Entity* SpawnPlainUnit(const char* templateName);

}  // namespace kvz::test
