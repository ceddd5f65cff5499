// Demo data of the combat rules: the scrap heaps destroyed units and buildings leave, a tank with
// an aim point and smoke nodes, and an infantry man whose destruction follows his 26-frame
// animation (all archived).
#include "datakit/combat_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddCombatData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::CombatTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
}

}  // namespace kvz::mkdemo
