// The names of the entity classes, without their factory: what the entity code below the classes
// may read of the class table.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvz {

// The index of the class of a name (any letter case) in the class list's run order (units,
// buildings, objects); -1 when the name is in no run.
int32_t EntityClassIndex(std::string_view className);

}  // namespace kvz
