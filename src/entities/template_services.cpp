// The program's template services of start-up and shutdown: the unit voice lists, the loading of
// every definition, the step sounds and the teardown of all templates; a test may install an
// implementation of its own in their place.
#include "base/service_seam.h"
#include "entities/template_loading.h"
#include "entities/template_services.h"

namespace kvz {
namespace {

class StartupTemplates final : public TemplateServices {
 public:
  void LoadUnitVoiceLists() override { kvz::LoadUnitVoiceLists(); }
  int Prepare() override { return kvz::Prepare(); }
  void LoadStepSoundSets() override { kvz::LoadStepSoundSets(); }
  void FreeAllTemplates() override { kvz::FreeAllTemplates(); }
};

using TemplatesSeam = ServiceSeam<TemplateServices, &ProgramImplementation<StartupTemplates>>;

}  // namespace

TemplateServices& Templates() { return TemplatesSeam::Get(); }

void InstallTemplates(TemplateServices* templates) { TemplatesSeam::Install(templates); }

}  // namespace kvz
