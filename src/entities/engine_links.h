// The few calls of the entity framework into the renderer, the model cache and the sound
// manager that are not entity services, gathered in one place so the entity code names them once.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;
class ConstAnim;

namespace links {

// Plays an interface or voice sound (no position); folder null for the default folder.
void PlaySound(const char* fileName, const char* folder = nullptr);
// Frames per second of the last measured second.
int FramesPerSecond();
// Mesh instances and their relighting.
void DetachMeshInstance(Entity* entity);
void RequestRelight(Entity* entity, int node, int frames);
// Frame count of a model (0 when unknown).
int FrameCount(const ConstAnim* model);
// The sound manager forgets a looping emitter.
void RemoveSoundEmitter(Entity* entity);
// The longest node track of an animation in seconds at 25 frames per second: a node's track
// runs to its last keyed frame. -1.0 without an animation, or when a node has no key at all.
float AnimationLength(const ConstAnim* model);
// The folder of the particle textures; the folders of the meshes' detail and environment
// textures.
void SetParticleFolder(const char* folder);
void SetMeshFolders(const char* detailFolder, const char* envmapFolder);
// At exit: every particle and emitter; then the permanent meshes, the texture groups kept for
// the program and the mission, and the permanent animations, in that order.
void FreeAllParticleEmitters();
void ReleasePermanentModels();
// The precaching screen at a fraction of the start-up loading.
void DrawPrecacheScreen(float fraction);
// The menu scene restarts from its first frame.
void RestartMenuScene();
// While object models are loaded (preloaded at start-up or loaded for a mission) their textures
// are reduced by the player's object texture scale; off puts the renderer back to full size.
void SetObjectTextureScale(bool on);

}  // namespace links
}  // namespace kvz
