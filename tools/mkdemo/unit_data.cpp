// Demo data of the land units: a turret tank and a fixed-gun jeep with their movement smoke and
// sounds, the marker of an interception, and the texts of the unit actions and messages (all
// archived).
#include "datakit/unit_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddUnitData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::UnitTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
  datakit::GameFile texts = datakit::UnitTextFile();
  demo.AddArchived(texts.path, std::move(texts.bytes));
}

}  // namespace kvz::mkdemo
