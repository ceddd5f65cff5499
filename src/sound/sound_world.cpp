// The live game as the sound manager reads it: see sound_world.h.
#include "sound/sound_world.h"

#include <algorithm>
#include <cmath>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "world/ground_services.h"

namespace kvz {

int32_t SoundCellOf(float soundCoordinate) {
  // Grid units are 8 world units, 0..16383 across the map; a sound coordinate is the world
  // coordinate shifted by half the world's extent.
  const float grid = std::floor(soundCoordinate / 8.0f + 0.5f);
  return static_cast<int32_t>(std::clamp(grid, 0.0f, 16383.0f)) / 2;
}

namespace {

class LiveSoundWorld : public SoundWorld {
 public:
  bool BriefingRunning() override { return Missions().BriefingRunning(); }
  float CameraHeight() override { return GetFrameState().GetCameraHeight(); }
  bool IsDay() override { return GetGameState().isDay; }
  int32_t WeatherType() override { return GetGameState().weatherType; }
  void CellOf(float x, float y, int32_t& cellX, int32_t& cellY) override {
    cellX = SoundCellOf(x);
    cellY = SoundCellOf(y);
  }
  // Without a running grid every place lies over no cluster (the ocean loop plays, no
  // environment source is near).
  bool ClusterAt(int32_t cellX, int32_t cellY, SoundCluster& out) override {
    out = SoundCluster{};
    GroundServices* grid = RunningGround();
    return grid != nullptr && grid->get_cluster_sound(cellX, cellY, out);
  }
  void RegisterSoundSource(int32_t index) override {
    if (GroundServices* grid = RunningGround()) grid->add_sound_source(index);
  }

  bool GetEmitterFacts(const Entity* entity, EmitterFacts& out) override {
    out = EmitterFacts{};
    if (entity == nullptr || !entity->state) return false;
    const float* p = entity->state->floatPosition;
    const Vector3 position(p[0], p[1], p[2]);
    out.x = position.x + kSoundPositionOffset;
    out.y = position.z + kSoundPositionOffset;
    if (const UnitTemplate* t = entity->unitTemplate) {
      // A unit's loop sound is the first of its movement sounds.
      if (t->movementSampleCount > 0 && t->movementSamples[0] != nullptr) {
        out.loopName = t->movementSamples[0]->name.c_str();
        out.loopFolder = t->movementSamples[0]->folder.c_str();
      }
      out.engineSoundMode = t->movementSoundType;
      out.air = t->unitType == kAirUnit;
    }
    if (out.air) {
      GroundServices* grid = RunningGround();
      out.flyingHeight = position.y - (grid ? grid->get_ground_height(position.x, position.z) : 0.0f);
    }
    GameStateStruct& game = GetGameState();
    const PlayerRecord* local = game.LocalPlayer();
    out.visible = local != nullptr && entity->state->VisibleToTeam(static_cast<uint32_t>(local->teamMask));
    out.orderBlocked = entity->IsOrderBlocked();
    const PlayerRecord* owner = game.Player(entity->Owner());
    out.ownerFullSpeed = owner != nullptr && owner->unitSpeed == 3;
    return true;
  }
};

}  // namespace

SoundWorld& ProgramSoundWorld() {
  static LiveSoundWorld world;
  return world;
}

}  // namespace kvz
