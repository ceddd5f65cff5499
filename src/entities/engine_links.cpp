// The entity framework's calls into the renderer, the model cache and the sound manager.
#include "entities/engine_links.h"

#include "game/frame_state.h"

namespace kvz::links {

void PlaySound(const char*, const char*) {}
int FramesPerSecond() { return 0; }
float GameTime() { return GetFrameState().GameTime(); }
void DetachMeshInstance(Entity*) {}
void RequestRelight(Entity*, int, int) {}
void SetModel(Entity*, ConstAnim*) {}
void SetAnimationFrame(Entity*, int) {}
int FrameCount(const ConstAnim*) { return 0; }
void PlayRandomSample(SoundFileEntry* const*, int, Entity*) {}
void RemoveSoundEmitter(Entity*) {}
float SurfaceHeight(float, float) { return 0.0f; }
SoundFileEntry* CacheSample(int, const char*, const char*) { return nullptr; }
void PlaySampleAt(SoundFileEntry*, const float*) {}
ConstAnim* LoadAnimation(const char*, const char*) { return nullptr; }
ConstAnim* LoadPermanentAnimation(const char*, const char*) { return nullptr; }
float AnimationLength(const ConstAnim*) { return -1.0f; }
int LoadTreeTexture(const char*) { return -1; }
void DrawPrecacheScreen(float) {}
void RestartMenuScene() {}

}  // namespace kvz::links
