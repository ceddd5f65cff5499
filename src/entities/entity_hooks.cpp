// The program-wide entity hooks: see entity_hooks.h.
#include "entities/entity_hooks.h"

namespace kvz {
namespace {

EntityHooks g_hooks;

}  // namespace

EntityHooks& GetEntityHooks() { return g_hooks; }
void ResetEntityHooks() { g_hooks = EntityHooks{}; }

}  // namespace kvz
