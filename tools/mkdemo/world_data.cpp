// Demo data of the world grid: the tile set, the textures and models the grid loads, and the
// demo archipelago under data\scenarios\demo, all in the archive.
#include "datakit/world_data.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddWorldData(DemoFolder& demo) {
  for (datakit::GameFiles files : {datakit::DemoTileSet(), datakit::DemoWorldTextures(), datakit::DemoArchipelago()}) {
    for (datakit::GameFile& file : files) demo.AddArchived(file.path, std::move(file.bytes));
  }
}

}  // namespace kvz::mkdemo
