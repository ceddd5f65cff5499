// The one interface through which entity classes reach the engine: textures, models and
// animations, a cache of sound samples with their positioned playback and unit voices, the
// frame clocks, model, animation-frame, position and orientation changes, and the heights of
// ground, water surface and waves.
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
  virtual ~EntityServices() = default;

  virtual int LoadTexture(const char* folder, const char* name);
  virtual int LoadTextureFlagged(const char* folder, const char* name);
  virtual ConstMesh* LoadModel(const char* folder, const char* name);
  virtual ConstMesh* LoadPermanentModel(const char* folder, const char* name);
  virtual ConstAnim* LoadAnimation(const char* folder, const char* name);
  virtual ConstAnim* LoadPermanentAnimation(const char* folder, const char* name);
  // The cached node for (key, folder, name), found through the file system as given or with
  // ".wav" appended; null when the file exists in neither form or a text is empty.
  virtual SoundFileEntry* CacheSample(int32_t key, const char* folder, const char* name);
  virtual int PlaySoundAt(const char* name, const char* folder, const Vector3& position);
  virtual void PlaySampleAt(const SoundFileEntry* entry, const Vector3& position);
  virtual int PlaySampleAtEntity(const SoundFileEntry* entry, const Entity* entity);
  virtual int PlaySoundAtEntity(const char* name, const char* folder, const Entity* entity);
  virtual void SetSoundEmitterState(Entity* entity, int state);
  virtual int PlayRandomSample(SoundFileEntry* const* entries, uint32_t count, const Entity* entity);
  virtual int PlayUnitVoice(int event, const Entity* entity);
  // Nothing is the whole of these two for every caller.
  virtual void NoOp(void*, void*, void*, void*);
  virtual void NoOp2(void*, void*, void*, void*);
  virtual float GetGameTime();
  virtual float GetFrameTime();
  virtual float GetRealTime();
  virtual void SetAnimationFrame(Entity* entity, int frame);
  virtual void SetModel(Entity* entity, ConstAnim* model);
  virtual void SetPosition(Entity* entity, const Vector3& position);
  virtual void SetOrientation(Entity* entity, const Quaternion& rotation);
  // Writes 0 to `out` and answers 0, for every caller.
  virtual int ReturnZeroOut(void* ignored, int32_t* out);
  virtual float GetGroundHeight(float x, float z);
  virtual float GetSurfaceHeight(float x, float z);
  virtual float GetWaveHeight(float x, float z, float t);

  // The sample cache, newest first.
  static SoundFileEntry* SampleCacheHead();
};

// The one program-wide instance.
EntityServices& GetEntityServices();
// Empties the sample cache (program exit frees it; tests start from empty).
void ResetEntityServices();

}  // namespace kvz
