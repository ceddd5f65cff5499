// The few calls of the entity framework into the renderer, the model cache and the sound
// manager, gathered in one place so the entity code names them once.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;
class ConstAnim;
struct SoundFileEntry;

namespace links {

// Plays an interface or voice sound (no position); folder null for the default folder.
void PlaySound(const char* fileName, const char* folder = nullptr);
// Frames per second of the last measured second.
int FramesPerSecond();
// The game time of the current frame.
float GameTime();
// Mesh instances and their relighting.
void DetachMeshInstance(Entity* entity);
void RequestRelight(Entity* entity, int node, int frames);
// The entity services' model and animation-frame changes.
void SetModel(Entity* entity, ConstAnim* model);
void SetAnimationFrame(Entity* entity, int frame);
// Frame count of a model (0 when unknown).
int FrameCount(const ConstAnim* model);
// A random one of a sample list at the entity (flags 1).
void PlayRandomSample(SoundFileEntry* const* samples, int count, Entity* entity);
// The sound manager forgets a looping emitter.
void RemoveSoundEmitter(Entity* entity);
// Surface height (ground or water) of the running grid; 0 without a grid.
float SurfaceHeight(float x, float z);
// The sample cache: the entry of a sound file (name with or without ".wav"), null when none.
SoundFileEntry* CacheSample(int key, const char* folder, const char* name);
// Plays a cached sample at a world point (flags 0); nothing for null.
void PlaySampleAt(SoundFileEntry* entry, const float point[3]);
// Animations: loaded for the mission (the permanent cache first) and kept for the program.
ConstAnim* LoadAnimation(const char* folder, const char* name);
ConstAnim* LoadPermanentAnimation(const char* folder, const char* name);
// The longest track of an animation in seconds (-1.0 when unknown).
float AnimationLength(const ConstAnim* model);
// A texture of the tree folder (group 1); -1 when it cannot be loaded.
int LoadTreeTexture(const char* name);
// The precaching screen at a fraction of the start-up loading.
void DrawPrecacheScreen(float fraction);
// The menu scene restarts from its first frame.
void RestartMenuScene();
// While object models are loaded (preloaded at start-up or loaded for a mission) their textures
// are reduced by the player's object texture scale; off puts the renderer back to full size.
void SetObjectTextureScale(bool on);
// At exit: the cached samples and the textures kept for the program.
void ReleasePermanentResources();

}  // namespace links
}  // namespace kvz
