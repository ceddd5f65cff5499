// Demo data of the user paths: the demo mission's user_paths file.
#include "datakit/user_paths_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddUserPathData(DemoFolder& demo) {
  demo.AddArchived("data\\scenarios\\demo\\demo\\user_paths", datakit::UserPathsText(datakit::DemoUserPaths()));
}

}  // namespace kvz::mkdemo
