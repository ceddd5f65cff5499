// The particle effects on the emitter nodes of an entity's model (smoke, fire, exhaust, lights):
// started, stopped and moved to the nodes' world positions for the current animation frame, and
// the per-frame pass that does so for the entities near the camera.
#pragma once

namespace kvz {

class Entity;
class ConstAnim;
class UnitTemplate;

// Bits of the entity state's flags that the node effects use.
constexpr unsigned kNodeEffectsModeA = 0x200;     // with 0x400: the emitter mode bits
constexpr unsigned kNodeEffectsBit7Only = 0x400;  // only emitters marked for the passes
constexpr unsigned kNodeEffectsRestart = 0x800;   // the animation went back to its start

// Stops the node emitters (with `all` every one, else those the passes own). Nothing without a
// model or emitter ids.
void ReleaseNodeEffects(Entity* entity, bool all);
// Starts the node emitters at a game time (those the passes own start now).
void StartNodeEffects(Entity* entity, float time);
// Moves the live node emitters to their nodes in the entity's current pose.
void UpdateNodeEffects(Entity* entity);
// The walk of UpdateNodeEffects from a node through its children, on the matrix stack.
void PlaceNodeEmitters(Entity* entity, const ConstAnim* model, int node);
// The longest effect of the template's default model in seconds; -1.0 when one is endless, when
// there is none or no model.
float GetModelEffectDuration(const UnitTemplate* unitTemplate);

// The mission frame's pass over the entities near the camera (and the free ones): restarts the
// effects whose animation looped and places every live one once, then moves the particles of
// moving emitters with them.
void UpdateNodeEffectsNearCamera();
// Whether the latest UpdateNodeEffectsNearCamera reached the entity: it stands on one of the
// tiles of that pass's window near the camera (as the tiles hold entities when asked), where the
// pass restarts and places what it has (the free ones are not counted).
bool NodeEffectsPlacedByLastPass(const Entity* entity);

}  // namespace kvz
