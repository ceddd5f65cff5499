// The scene of a mission frame and of the end-of-mission flight: the fog, the visible set, the
// clouds, the node effects and the particles, in that order, after the entity pass.
#include "game/mission_frame.h"

#include "game/node_effects.h"
#include "render/math_tables.h"
#include "render/particle_emitter.h"
#include "world/grid.h"

namespace kvz {

void UpdateFrameScene(float gameTime, bool clouds) {
  crSetFogEnd(FrameViewDistance());
  crInitFogTable(kFogTablePower);
  if (Grid* grid = RunningWorldGrid()) {
    grid->collect_visible();
    if (clouds) grid->update_clouds();
  }
  UpdateNodeEffectsNearCamera();
  UpdateParticleEmitters(gameTime);
}

void EndFlightScene(float gameTime) { UpdateFrameScene(gameTime, false); }

}  // namespace kvz
