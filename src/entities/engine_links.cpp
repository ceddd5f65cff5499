// The entity framework's calls into the renderer, the model cache and the sound manager: see
// engine_links.h.
#include "entities/engine_links.h"

#include <algorithm>

#include "app/registry_key.h"
#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/mesh_entity.h"
#include "entities/static_objects.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/particle_emitter.h"
#include "render/render_services.h"
#include "sound/sound_services.h"
#include "ui/screens/screen_services.h"

namespace kvz::links {

void PlaySound(const char* fileName, const char* folder) { Sound().PlayEffect(fileName, nullptr, folder, nullptr); }
int FramesPerSecond() { return Renderer().crGetFps(); }
void DetachMeshInstance(Entity* entity) { ::kvz::DetachMeshInstance(entity); }
void RequestRelight(Entity* entity, int node, int frames) {
  // A negative count lowers nothing, as an unsigned count is never below a countdown.
  if (entity != nullptr && entity->meshInstance != nullptr) {
    entity->meshInstance->request_relight(node, static_cast<uint32_t>(frames));
  }
}

int FrameCount(const ConstAnim* model) { return model ? model->frame_count() : 0; }

float AnimationLength(const ConstAnim* model) {
  if (model == nullptr || model->node_count() == 0) return -1.0f;
  // A node's track runs to its last keyed frame; models play at the map objects' frame rate.
  int longest = 0;
  for (int node = 0; node < model->node_count(); ++node) {
    int frames = 0;
    for (int frame = model->frame_count() - 1; frame >= 0 && frames == 0; --frame) {
      if (model->frame_matrix_index(node, frame) >= 0) frames = frame + 1;
    }
    if (frames == 0) return -1.0f;
    longest = std::max(longest, frames);
  }
  return static_cast<float>(longest) / kObjectFramesPerSecond;
}

void SetParticleFolder(const char* folder) { ::kvz::SetParticleFolder(folder); }

void SetMeshFolders(const char* detailFolder, const char* envmapFolder) {
  ConstMesh::set_detail_dir(detailFolder);
  ConstMesh::set_envmap_dir(envmapFolder);
}

void FreeAllParticleEmitters() { ::kvz::FreeAllParticleEmitters(); }

void ReleasePermanentModels() {
  ConstMesh::release_permanent();
  Renderer().crTReleaseGroup(static_cast<int32_t>(kTextureGroupPermanent | kTextureGroupMission));
  ConstAnim::release_permanent();
}

void RemoveSoundEmitter(Entity* entity) { Sound().RemoveEmitter(entity); }
void DrawPrecacheScreen(float fraction) { ScreenService().DrawPrecacheScreen(fraction); }
void RestartMenuScene() { ScreenService().RestartMenuScene(); }

void SetObjectTextureScale(bool on) {
  int32_t scale = on ? CurrentDisplayOptions().ObjTexScale : 0;
  Renderer().textureSizeShift = scale == 0 ? -1 : scale;
}

}  // namespace kvz::links
