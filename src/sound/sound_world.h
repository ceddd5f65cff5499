// What the sound manager reads of the running game: the briefing, the camera's height, day and
// weather, the world grid's clusters with their environment-source tables, and the entities
// that carry loop sounds. The program reads the live game (ProgramSoundWorld); tests give
// their own.
#pragma once

#include <cstdint>

#include "world/ground_services.h"

namespace kvz {

class Entity;

// The part of a grid cluster the ambience reads.
using SoundCluster = GroundServices::ClusterSound;

// What an emitter (a unit with a loop sound) is like this frame.
struct EmitterFacts {
  float x = 0.0f;  // sound coordinates
  float y = 0.0f;
  const char* loopName = nullptr;  // the template's loop sound; null when it has none
  const char* loopFolder = nullptr;
  int32_t engineSoundMode = 0;     // 1 and 2 are the modes with a moving sound
  bool air = false;                // an air unit (template unit type 2)
  float flyingHeight = 0.0f;       // an air unit's height above the ground
  bool visible = false;            // seen, heard or detected by radar (not jammed) by the local team
  bool orderBlocked = false;       // busy with an order
  bool ownerFullSpeed = false;     // its owner plays at unit speed 3
};

class SoundWorld {
 public:
  virtual ~SoundWorld() = default;
  virtual bool BriefingRunning() = 0;
  virtual float CameraHeight() = 0;  // above the ground
  virtual bool IsDay() = 0;
  virtual int32_t WeatherType() = 0;  // 0 sunny, 1 cloudy, 2 rainy, 3 snowy
  // The 16-unit cell of a position in sound coordinates, in the grid's rounding.
  virtual void CellOf(float x, float y, int32_t& cellX, int32_t& cellY) = 0;
  // The cluster holding a cell; false over no cluster.
  virtual bool ClusterAt(int32_t cellX, int32_t cellY, SoundCluster& out) = 0;
  // Records an environment source on the cells near it.
  virtual void RegisterSoundSource(int32_t index) = 0;
  // False when the entity cannot be described (it has gone).
  virtual bool GetEmitterFacts(const Entity* entity, EmitterFacts& out) = 0;
};

// The live game: briefing, camera, game state, entities; the world grid's clusters once the
// running grid offers them (no cluster until then).
SoundWorld& ProgramSoundWorld();

// The grid's cell of a sound coordinate: world units / 8 rounded to the grid's 0..16383, halved.
int32_t SoundCellOf(float soundCoordinate);

}  // namespace kvz
