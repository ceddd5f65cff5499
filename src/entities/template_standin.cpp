// The template code's stand-in until the entity framework is built: there are no definitions
// to read, so start-up's preparation succeeds with no templates.
#include "entities/template_services.h"

namespace kvz {
namespace {

class TemplateStandIn final : public TemplateServices {
 public:
  void LoadUnitVoiceLists() override {}
  int Prepare() override { return 0; }
  void FreeAllTemplates() override {}
};

TemplateServices*& Installed() {
  static TemplateServices* installed = nullptr;
  return installed;
}

}  // namespace

TemplateServices& Templates() {
  static TemplateStandIn standIn;
  TemplateServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallTemplates(TemplateServices* templates) { Installed() = templates; }

}  // namespace kvz
