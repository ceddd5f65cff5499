// The demo folder's object templates: a template of every entity class with its footprint, the
// weapon and sounds they name (archived), and the unit voice lists (loose: read from disk only).
#include "datakit/template_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddEntityTemplates(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::DemoTemplateFiles()) {
    if (file.diskOnly) {
      demo.AddLoose(file.path, std::move(file.bytes));
    } else {
      demo.AddArchived(file.path, std::move(file.bytes));
    }
  }
}

}  // namespace kvz::mkdemo
