// The entity framework's calls into the renderer, the model cache, the sound manager and the
// entity services.
#include "entities/engine_links.h"

#include "app/registry_key.h"
#include "entities/entity_hooks.h"
#include "entities/entity_services.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "render/model_services.h"
#include "render/render_services.h"
#include "sound/sound_services.h"

namespace kvz::links {

void PlaySound(const char* fileName, const char* folder) { Sound().PlayEffect(fileName, nullptr, folder, nullptr); }
int FramesPerSecond() { return Renderer().crGetFps(); }
float GameTime() { return GetEntityServices().GetGameTime(); }
void DetachMeshInstance(Entity* entity) { Models().DetachMeshInstance(entity); }
void RequestRelight(Entity* entity, int node, int frames) { Models().RequestRelight(entity, node, frames); }
void SetModel(Entity* entity, ConstAnim* model) { GetEntityServices().SetModel(entity, model); }
void SetAnimationFrame(Entity* entity, int frame) { GetEntityServices().SetAnimationFrame(entity, frame); }

int FrameCount(const ConstAnim* model) { return model ? model->frame_count() : 0; }

float AnimationLength(const ConstAnim* model) {
  const EntityHooks& hooks = GetEntityHooks();
  return model && hooks.animLength ? hooks.animLength(model) : -1.0f;
}

void PlayRandomSample(SoundFileEntry* const* samples, int count, Entity* entity) {
  GetEntityServices().PlayRandomSample(samples, static_cast<uint32_t>(count < 0 ? 0 : count), entity);
}

void RemoveSoundEmitter(Entity* entity) { Sound().RemoveEmitter(entity); }
float SurfaceHeight(float x, float z) { return GetEntityServices().GetSurfaceHeight(x, z); }

SoundFileEntry* CacheSample(int key, const char* folder, const char* name) {
  return GetEntityServices().CacheSample(key, folder, name);
}

void PlaySampleAt(SoundFileEntry* entry, const float point[3]) {
  GetEntityServices().PlaySampleAt(entry, Vector3(point[0], point[1], point[2]));
}

ConstAnim* LoadAnimation(const char* folder, const char* name) {
  return GetEntityServices().LoadAnimation(folder, name);
}

ConstAnim* LoadPermanentAnimation(const char* folder, const char* name) {
  return GetEntityServices().LoadPermanentAnimation(folder, name);
}

int LoadTreeTexture(const char* name) { return Renderer().crTGet("data\\textures\\tree", name, 1); }
void DrawPrecacheScreen(float fraction) { Renderer().DrawPrecacheScreen(fraction); }
void RestartMenuScene() { Renderer().RestartMenuScene(); }

void ReleasePermanentResources() {
  ResetEntityServices();
  Renderer().crTReleaseGroup(static_cast<int32_t>(0x80000001u));
}

void SetObjectTextureScale(bool on) {
  int32_t scale = on ? CurrentDisplayOptions().ObjTexScale : 0;
  Renderer().textureSizeShift = scale == 0 ? -1 : scale;
}

}  // namespace kvz::links
