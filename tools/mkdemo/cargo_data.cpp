// Demo data of the transports: a carrier with two exit nodes, a harbour with a water exit and
// one without, and a ship that fits into them (all archived).
#include "datakit/cargo_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddCargoData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::CargoTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
}

}  // namespace kvz::mkdemo
