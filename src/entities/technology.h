// Technology identifiers: the fixed table from research item names to the HUD action ids by
// which the research panel, the academy's queue, the items net and the save games name them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvz {

class UnitTemplate;

constexpr int32_t kFirstTechnologyId = 0x2000080;
// The id of a name that is not in the table.
constexpr int32_t kUnknownTechnologyId = 0x20000a0;

struct TechnologyRow {
  const char* name;
  int32_t id;
};
// The rows in table order, closed by a row with a null name.
extern const TechnologyRow kTechnologyTable[];

// The id of the first row whose name equals `name` without regard to case; 0x20000a0 when none.
int32_t GetTechnologyId(std::string_view name);
// The template of the technology with that id (parsed when needed), or null.
UnitTemplate* FindTechnologyTemplate(int32_t id);

}  // namespace kvz
