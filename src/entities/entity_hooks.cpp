// The program-wide entity hooks: see entity_hooks.h.
#include "entities/entity_hooks.h"

namespace kvz {

EntityHooks& GetEntityHooks() {
  static EntityHooks hooks;
  return hooks;
}

void ResetEntityHooks() { GetEntityHooks() = EntityHooks{}; }

}  // namespace kvz
