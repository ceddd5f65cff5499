// The factories' work step, queue edits and smoke.
#include "buildings/b_factory.h"

#include "entities/entity_state.h"
#include "render/const_anim.h"

namespace kvz {

void BFactory::Work(float now) { UpdateProduction(now); }

void BFactory::OnUnitTabCommand(int32_t actionId, int32_t editType, int32_t index) {
  EditProductionQueue(actionId, editType, index);
}

BSmokingFactory::BSmokingFactory(const char* firstSmoke, const char* secondSmoke)
    : smokeNames_{firstSmoke, secondSmoke} {}

void BSmokingFactory::BindModelNodes() {
  smokeOn = 0;
  for (int i = 0; i < 2; ++i) smokeNodes[i] = state->model != nullptr ? state->model->find_node(smokeNames_[i]) : -1;
  BuildingBase::BindModelNodes();
}

int BSmokingFactory::Update(float now) {
  if (State() == kBuildingFinished) {
    // The factory smokes while its working animation runs on and it has units queued.
    const uint32_t flags = state->flags;
    const bool on = (flags & kStateAnimates) != 0 && (flags & kStateAlternateAnimation) == 0 &&
                    !state->productionQueue.empty();
    if (on != (smokeOn != 0)) {
      for (int32_t node : smokeNodes) {
        if (node >= 0) SetNodeEmitter(node, on, now);
      }
      smokeOn = on ? 1 : 0;
    }
  }
  return BuildingBase::Update(now);
}

}  // namespace kvz
