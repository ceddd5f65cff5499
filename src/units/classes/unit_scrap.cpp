// The scrap heap: see unit_scrap.h.
#include "units/classes/unit_scrap.h"

#include "base/string_append.h"
#include "base/text_database.h"
#include "entities/unit_template.h"

namespace kvz {

bool UnitScrap::GetTooltipText(std::string& out) {
  TextDatabase& texts = Texts();
  out = texts.Has("unt_scrap") ? texts.Get("unt_scrap") : "";
  if (unitTemplate != nullptr && !unitTemplate->mouseOverKey.empty()) {
    out += "\n";
    out += texts.Get(unitTemplate->mouseOverKey);
  }
  // Built in a string of its own size: labels of any length keep their numbers.
  AppendFormat(out, "\n%s = %d\n%s = %d\n%s = %d\n%s = %d", texts.Get("i_energy"), scrap.energy, texts.Get("i_water"),
               scrap.water, texts.Get("i_steel"), scrap.steel, texts.Get("i_hsteel"), scrap.highSteel);
  return true;
}

int UnitScrap::InitModels() {
  SetSelectable(false);
  return StationaryUnit::InitModels();
}

}  // namespace kvz
