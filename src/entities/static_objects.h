// The simple entities of the map: scenery that can or cannot be attacked, editor helpers, trees,
// explosion effects, technologies (research items) and the light entities from which the drone
// and the rocket derive. Their behaviour is their per-frame update.
#pragma once

#include <cstdint>

#include "entities/entity.h"
#include "render/math.h"
#include "render/transparent_meshes.h"

namespace kvz {

// Animation frames per second of map objects and explosions.
constexpr float kObjectFramesPerSecond = 25.0f;

class StaticObject : public Entity {
 public:
  StaticObject();
  // Runs the model's animation at 25 frames per second from the start frame while the entity
  // animates; otherwise keeps the start where the animation stands. Returns 0.
  int Update(float now) override;

  int32_t startFrame = 0;
  float startTime = 0.0f;
};

class AttackableObject : public StaticObject {};
class UnattackableObject : public StaticObject {};

// An editor marker that bobs and spins.
class GeneralHelper : public StaticObject {
 public:
  int Update(float now) override;
  // The root's keys, then "helper_bob" with the bob counter and the spin angle: a saved marker's
  // height is mid-bob, and a counter started afresh at the load would bob it from there.
  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;

  float amplitude = 0.4f;
  float spinAngle = 0.0f;
  int32_t bobCounter = 0;  // 0..31
};

// What the entity drawing hands a tree: the view direction (the eye minus the tree) and the fog
// word of the tree's sorted record (bits 3-10 the distance fade).
struct TreeDrawContext {
  Vector3 view;
  uint32_t fog = 0;
};

class BaseTree : public StaticObject, public BillboardDrawer {
 public:
  // Its sorted record: the tree drawn with the record's view offset and fog.
  void DrawRecord(const Billboard& record) override;
  // Draws the tree relative to the current world matrix: fins around the trunk and a crown
  // cone, sized and tinted by its id, swaying in the wind, far side first. Nothing for a
  // template of fewer than 3 or more than 16 segments.
  virtual void DrawTree(const TreeDrawContext& context);
};

// An explosion or shot effect: lives as long as its animation at 25 frames per second.
class Explosion : public Entity {
 public:
  Explosion();
  int Update(float now) override;

  float creationTime = 0.0f;
};

class Technology : public Entity {};

// Entities outside the tile registration (grid free list) that cannot be selected: the base of
// the drone and the rocket.
class LightEntity : public Entity {
 public:
  LightEntity();
};

}  // namespace kvz
