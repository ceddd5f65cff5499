// The one class through which entity classes reach the engine (plain and program-wide: nothing
// replaces it): textures, models and animations, a cache of sound samples with their positioned
// playback and unit voices, the frame clocks, model, animation-frame, position and orientation
// changes, and the heights of ground, water surface and waves.
#pragma once

#include <cstdint>
#include <string>

#include "render/math.h"

namespace kvz {

class Entity;
class ConstMesh;
class ConstAnim;

// One node of the sample cache: a sound file found under a key, with its folder and name.
struct SoundFileEntry {
  int32_t key = 0;
  std::string name;
  std::string folder;
  SoundFileEntry* next = nullptr;

  void Set(const char* folderText, const char* nameText);
  void Free();
};

// Texture groups: freed with the mission, and kept for the program's life.
constexpr uint32_t kTextureGroupMission = 1;
constexpr uint32_t kTextureGroupPermanent = 0x80000000u;
// Sound positions lie in 0..131072: world x and z shifted by half the world's extent.
constexpr float kSoundPositionOffset = 65536.0f;
// Folder of the unit voice samples.
constexpr const char* kUnitVoiceFolder = "data\\sounds\\units";

class EntityServices {
 public:
  int LoadTexture(const char* folder, const char* name);
  // Kept for entity code whose textures outlive the mission; no entity class asks for one yet.
  int LoadTextureFlagged(const char* folder, const char* name);
  // Kept for entity code that draws a single mesh; the entity classes all load animations.
  ConstMesh* LoadModel(const char* folder, const char* name);
  // As LoadModel, for a mesh kept for the program's life.
  ConstMesh* LoadPermanentModel(const char* folder, const char* name);
  ConstAnim* LoadAnimation(const char* folder, const char* name);
  ConstAnim* LoadPermanentAnimation(const char* folder, const char* name);
  // The cached node for (key, folder, name), found through the file system as given or with
  // ".wav" appended; null when the file exists in neither form or a text is empty.
  SoundFileEntry* CacheSample(int32_t key, const char* folder, const char* name);
  int PlaySoundAt(const char* name, const char* folder, const Vector3& position);
  void PlaySampleAt(const SoundFileEntry* entry, const Vector3& position);
  int PlaySampleAtEntity(const SoundFileEntry* entry, const Entity* entity);
  int PlaySoundAtEntity(const char* name, const char* folder, const Entity* entity);
  void SetSoundEmitterState(Entity* entity, int state);
  int PlayRandomSample(SoundFileEntry* const* entries, uint32_t count, const Entity* entity);
  int PlayUnitVoice(int event, const Entity* entity);
  float GetGameTime();
  // The frame's game-time step, the third of the frame clocks work within one frame reads.
  float GetFrameTime();
  float GetRealTime();
  void SetAnimationFrame(Entity* entity, int frame);
  void SetModel(Entity* entity, ConstAnim* model);
  // Moves the entity's drawn model; the entity classes set their float position themselves.
  void SetPosition(Entity* entity, const Vector3& position);
  // Turns the entity's model and relights its nodes once the turn is more than rounding.
  void SetOrientation(Entity* entity, const Quaternion& rotation);
  float GetGroundHeight(float x, float z);
  float GetSurfaceHeight(float x, float z);
  float GetWaveHeight(float x, float z, float t);

  // The sample cache, newest first.
  static SoundFileEntry* SampleCacheHead();
};

// The one program-wide instance.
EntityServices& GetEntityServices();
// Empties the sample cache (program exit frees it; tests start from empty).
void ResetEntityServices();

}  // namespace kvz
