// Demo data of the sky and the weather drawing: the clouds, the hemisphere, rain, snow, the
// detail textures with their height maps, and two procedural tree templates (all archived).
#include "datakit/sky_data.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddSkyData(DemoFolder& demo) {
  for (datakit::GameFiles files : {datakit::DemoSkyFiles(), datakit::DemoDetailTextures(), datakit::DemoTreeTemplates()}) {
    for (datakit::GameFile& file : files) demo.AddArchived(file.path, std::move(file.bytes));
  }
}

}  // namespace kvz::mkdemo
