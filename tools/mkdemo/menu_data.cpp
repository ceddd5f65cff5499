// Demo data of the main menu: the definition file, its texts and pictures (datakit/demo_menu.h).
#include "datakit/demo_menu.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddMenuData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::DemoMenuFiles()) demo.AddArchived(file.path, std::move(file.bytes));
}

}  // namespace kvz::mkdemo
