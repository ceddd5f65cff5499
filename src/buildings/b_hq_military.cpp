// The military headquarters: see b_hq_military.h.
#include "buildings/b_hq_military.h"

#include <cmath>

#include "entities/engine_links.h"
#include "game/game_state.h"
#include "game/shared_constants.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/math.h"

namespace kvz {

// Turns the headquarters' panel and switches its beam lamp. The constructor picks a start angle
// from 0 to about 4.76 radians, so several headquarters need not turn in step. BindModelNodes
// looks up the two nodes that Update then drives, with -1 for a missing one. Update turns the
// panel only on a finished building and from its second timed call on, as it needs an earlier time
// to measure from.
BHQMilitary::BHQMilitary() {
  buildingFlags |= kBuildingPreBuilt | kBuildingNoTubes;
  panelAngle = static_cast<float>(platform::Rand() % 1000) / 210.0f;
}

void BHQMilitary::BindModelNodes() {
  beamNode = state->model ? state->model->find_node("beam") : -1;
  panelNode = state->model ? state->model->find_node("panel") : -1;
  // Forgetting the lamp state makes the next Update set the emitter again on the newly found node
  // if the lamp should be lit.
  lampOn = false;
  BuildingBase::BindModelNodes();
}

int BHQMilitary::InitModels() {
  BuildingBase::InitModels();
  BHQMilitary::BindModelNodes();
  return 0;
}

int BHQMilitary::Update(float gameTime) {
  const float now = gameTime;
  const ConstAnim* model = state->model;
  if (panelNode >= 0 && lastUpdateTime > 0.0f && State() == kBuildingFinished) {
    if (model != nullptr && state->nodeMatrixOverrides != nullptr) {
      Quaternion q;
      q.FromAxisAngle(model->rest_axis(panelNode, 2), panelAngle);
      Matrix4 rotation;
      q.ToMatrix(rotation);
      state->nodeMatrixOverrides->set(panelNode, rotation);
      links::RequestRelight(this, panelNode, 0);
    }
    // The angle runs downwards and fmod keeps its sign, so it stays between minus and plus one
    // full turn: 0.5 s takes 0.3 to -0.7.
    panelAngle = std::fmod(panelAngle - (now - lastUpdateTime) * kHQPanelTurnSpeed, 2.0f * kPiF);
  }
  lastUpdateTime = now;
  const GameStateStruct& game = GetGameState();
  const PlayerRecord* owner = GetGameState().Player(state->owner);
  // Only the local player's own headquarters goes dark, when its energy stock is below 1; those of
  // other players are lit whatever they hold.
  const bool lit = state->owner != game.localPlayer || (owner && owner->stocks[kResourceEnergy] >= 1.0f);
  if (lit != lampOn) {
    SetNodeEmitter(beamNode, lit, -1.0f);
    lampOn = lit;
  }
  return BuildingBase::Update(now);
}

}  // namespace kvz
