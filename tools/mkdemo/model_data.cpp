// Demo data of the models: a vehicle with a turret, a building with an animated radar and a
// shared mesh in the "common" folder, and a tree, with their textures, all in the archive.
#include "datakit/model_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddModelData(DemoFolder& demo) {
  for (const datakit::SampleModel& model :
       {datakit::BoxVehicleModel(), datakit::BuildingModel(), datakit::TreeModel()}) {
    for (const datakit::GameFile& file : model.files) demo.AddArchived(file.path, file.bytes);
  }
}

}  // namespace kvz::mkdemo
