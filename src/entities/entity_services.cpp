// The entity services; see entity_services.h.
#include "entities/entity_services.h"

#include <cmath>
#include <memory>
#include <vector>

#include "base/packed_file_system.h"
#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/mesh_entity.h"
#include "entities/unit_template.h"
#include "entities/wave_heights.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/mesh_instance.h"
#include "render/particle_emitter.h"
#include "render/render_services.h"
#include "sound/sound_services.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

// Orientation changes below this per component cause no relight.
constexpr float kOrientationEpsilon = 0.00001f;

// The vector owns the nodes and the next links from head give the search order. Each node has its
// own allocation, so growth of the vector moves only the owning pointers, and a SoundFileEntry*
// handed out by CacheSample stays valid until ResetEntityServices.
struct SampleCache {
  std::vector<std::unique_ptr<SoundFileEntry>> nodes;  // owns every node; never shrinks
  SoundFileEntry* head = nullptr;
};

SampleCache& Cache() {
  static SampleCache cache;
  return cache;
}

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Whether the packed file system (archive or loose file) can open the path.
bool FileOpens(const std::string& path) {
  // Only a probe: an id other than -1 means the path opened, and it is closed again at once so
  // that no handle stays taken.
  PackedFileSystem& files = FileSystem();
  int32_t id = files.Open(path, 0);
  if (id == -1) return false;
  files.Close(id);
  return true;
}

// At a world position, heard by the listener of the last mission frame.
SoundPosition PositionOf(const Vector3& world, uint8_t flags) {
  SoundPosition position;
  // The sound plane is flat: world z becomes its y and the height is dropped. World x = -65536
  // gives 0, and x = 1000 gives 66536.
  position.x = world.x + kSoundPositionOffset;
  position.y = world.z + kSoundPositionOffset;
  const SoundListener& listener = CurrentSoundListener();
  position.listenerX = listener.x;
  position.listenerY = listener.y;
  position.directionX = listener.directionX;
  position.directionY = listener.directionY;
  position.flags = flags;
  return position;
}

// The float position the entity's model is drawn at.
Vector3 FloatPositionOf(const Entity* entity) {
  const float* p = entity->state->floatPosition;
  return Vector3(p[0], p[1], p[2]);
}

// Plays at the entity's float position, or unpositioned without an entity.
int PlayAtEntity(const char* name, const char* folder, const Entity* entity, uint8_t flags) {
  if (entity == nullptr) return Sound().PlayEffect(name, nullptr, folder, nullptr);
  SoundPosition position = PositionOf(FloatPositionOf(entity), flags);
  return Sound().PlayEffect(name, nullptr, folder, &position);
}

// The voice-list index of the entity's template for a voice event, -1 for none.
int VoiceListIndex(const Entity* entity, int event) {
  // The stored list index is passed on unchecked, so PlayUnitVoice tests it against
  // kVoiceListCount before use.
  if (entity->unitTemplate == nullptr || event < 0 || event >= kVoiceKinds) return -1;
  return entity->unitTemplate->voiceLists[event];
}


}  // namespace

// ---------------------------------------------------------------- SoundFileEntry

void SoundFileEntry::Set(const char* folderText, const char* nameText) {
  // Null becomes the empty string here, since a std::string must not be assigned from a null
  // pointer.
  folder = folderText ? folderText : "";
  name = nameText ? nameText : "";
}

// Leaves key and next alone, so the node stays linked. CacheSample passes over a node with an
// empty name, so a freed one is not matched again.
void SoundFileEntry::Free() {
  folder.clear();
  name.clear();
}

// ---------------------------------------------------------------- loading

int EntityServices::LoadTexture(const char* folder, const char* name) {
  return Renderer().crTGet(folder, name, kTextureGroupMission);
}

int EntityServices::LoadTextureFlagged(const char* folder, const char* name) {
  return Renderer().crTGet(folder, name, kTextureGroupPermanent);
}

ConstMesh* EntityServices::LoadModel(const char* folder, const char* name) {
  // A permanent mesh wins over a mission one; get_mission is asked only when there is none.
  if (ConstMesh* mesh = ConstMesh::find_permanent(folder, name)) return mesh;
  return ConstMesh::get_mission(folder, name);
}

ConstMesh* EntityServices::LoadPermanentModel(const char* folder, const char* name) {
  return ConstMesh::get_permanent(folder, name);
}

ConstAnim* EntityServices::LoadAnimation(const char* folder, const char* name) {
  // Returns before the texture scale is switched on, so a permanent hit leaves that switch
  // untouched.
  if (ConstAnim* anim = ConstAnim::find_permanent(folder, name)) return anim;
  // Mission models load their textures reduced by the player's object texture scale.
  links::SetObjectTextureScale(true);
  ConstAnim* anim = ConstAnim::get_mission(folder, name);
  // The switch outlives the call, so it must go off on every path after the load; a return added
  // in between would leave it on for later loads.
  links::SetObjectTextureScale(false);
  return anim;
}

ConstAnim* EntityServices::LoadPermanentAnimation(const char* folder, const char* name) {
  return ConstAnim::get_permanent(folder, name);
}

// ---------------------------------------------------------------- samples

SoundFileEntry* EntityServices::CacheSample(int32_t key, const char* folder, const char* name) {
  if (Empty(folder) || Empty(name)) return nullptr;
  SampleCache& cache = Cache();
  // The key is part of the identity: one file asked for under two keys gets two nodes.
  for (SoundFileEntry* node = cache.head; node != nullptr; node = node->next) {
    if (node->key == key && !node->name.empty() && platform::EqualsI(node->folder, folder) &&
        platform::EqualsI(node->name, name)) {
      return node;
    }
  }
  const std::string path = std::string(folder) + "\\" + name;
  // For folder "a" and name "horn" this tries "a\horn", then "a\horn.wav". A failure is not
  // remembered, so a missing file is looked for again on each call.
  if (!FileOpens(path) && !FileOpens(path + ".wav")) return nullptr;
  // Found either way, the node keeps the name as given (without an added extension).
  auto node = std::make_unique<SoundFileEntry>();
  node->Set(folder, name);
  node->key = key;
  node->next = cache.head;
  // The raw pointer must be taken before the move below, which leaves `node` null.
  cache.head = node.get();
  cache.nodes.push_back(std::move(node));
  return cache.head;
}

int EntityServices::PlaySoundAt(const char* name, const char* folder, const Vector3& position) {
  SoundPosition at = PositionOf(position, 0);
  return Sound().PlayEffect(name, nullptr, folder, &at);
}

void EntityServices::PlaySampleAt(const SoundFileEntry* entry, const Vector3& position) {
  if (entry == nullptr) return;
  SoundPosition at = PositionOf(position, 0);
  Sound().PlayEffect(entry->name.c_str(), nullptr, entry->folder.c_str(), &at);
}

// The two nulls differ: without an entry nothing plays and the result is 0, while without an
// entity the sample plays unpositioned.
int EntityServices::PlaySampleAtEntity(const SoundFileEntry* entry, const Entity* entity) {
  if (entry == nullptr) return 0;
  return PlayAtEntity(entry->name.c_str(), entry->folder.c_str(), entity, 0);
}

int EntityServices::PlaySoundAtEntity(const char* name, const char* folder, const Entity* entity) {
  return PlayAtEntity(name, folder, entity, 0);
}

void EntityServices::SetSoundEmitterState(Entity* entity, int state) { Sound().SetEmitterState(state, entity); }

int EntityServices::PlayRandomSample(SoundFileEntry* const* entries, uint32_t count, const Entity* entity) {
  if (count == 0 || entries == nullptr) return 0;
  // The cast to unsigned comes before the remainder, so the index cannot be negative: with count
  // 3, a draw of 7 picks entry 1. A null entry drawn means silence, not another draw.
  const SoundFileEntry* entry = entries[static_cast<uint32_t>(platform::Rand()) % count];
  if (entry == nullptr) return 0;
  return PlayAtEntity(entry->name.c_str(), entry->folder.c_str(), entity, 1);
}

int EntityServices::PlayUnitVoice(int event, const Entity* entity) {
  if (entity == nullptr || !GetGameOptions().unitVoices) return 0;
  const int index = VoiceListIndex(entity, event);
  if (index < 0 || index >= kVoiceListCount) return 0;
  const std::vector<std::string>& samples = GetGameLists().voiceSamples[static_cast<size_t>(index)];
  // Keeps the remainder below from dividing by zero.
  if (samples.empty()) return 0;
  const std::string& sample = samples[static_cast<uint32_t>(platform::Rand()) % samples.size()];
  SoundPosition at = PositionOf(FloatPositionOf(entity), 1);
  return Sound().PlayEffect(sample.c_str(), nullptr, kUnitVoiceFolder, &at);
}

// ---------------------------------------------------------------- clocks

float EntityServices::GetGameTime() { return GetFrameState().GameTime(); }
float EntityServices::GetFrameTime() { return GetFrameState().GameStep(); }
float EntityServices::GetRealTime() { return GetFrameState().RealTime(); }

// ---------------------------------------------------------------- model changes

void EntityServices::SetAnimationFrame(Entity* entity, int frame) {
  if (entity == nullptr) return;
  EntityState& state = *entity->state;
  ConstAnim* model = state.model;
  // Without a model or mesh instance the new frame is not stored either.
  if (model == nullptr || entity->meshInstance == nullptr) return;
  const int previous = state.animationFrame;
  if (previous == frame) return;
  // Relighting is spread over more frames the faster the program draws.
  const int fps = Renderer().crGetFps();
  // The delay halves the rate below 18 and takes a sixteenth from there on: 10 gives 5, 17 gives
  // 8, 18 gives 1 and 60 gives 3.
  const int delay = fps < 18 ? fps >> 1 : fps >> 4;
  const int nodes = model->node_count();
  for (int node = 0; node < nodes; ++node) {
    // Only nodes whose matrix differs between the two frames are relit, so the old frame must stay
    // stored until the loop is done.
    if (model->frame_matrix_index(node, previous) != model->frame_matrix_index(node, frame)) {
      links::RequestRelight(entity, node, delay);
    }
  }
  state.animationFrame = frame;
}

void EntityServices::SetModel(Entity* entity, ConstAnim* model) {
  if (entity == nullptr || model == nullptr) return;
  EntityState& state = *entity->state;
  if (state.model == model) return;
  // The teardown down to DetachMeshInstance runs while state.model is still the old model; the new
  // one is set only afterwards.
  entity->ReleaseModelEffects();
  for (int32_t id : state.nodeEmitters) {
    if (id != -1) StopParticleEmitter(id);
  }
  state.nodeEmitters.clear();
  state.FreeNodeMatrixOverrides();
  DetachMeshInstance(entity);
  state.model = model;
  // The overrides are made for one model, so the old ones are freed above before this pointer is
  // overwritten.
  state.nodeMatrixOverrides = new NodeMatrixOverrides(model);
  AttachMeshInstance(entity);
  const int nodes = model->node_count();
  bool anyEmitter = false;
  for (int node = 0; node < nodes && !anyEmitter; ++node) anyEmitter = model->node_type(node) == kNodeEmitter;
  // One slot per node, not per emitter, with -1 for none: 12 nodes with a single emitter get 12
  // slots. A model without emitter nodes keeps the list empty.
  if (anyEmitter) state.nodeEmitters.assign(static_cast<size_t>(nodes), -1);
  entity->BindModelNodes();
}

void EntityServices::SetPosition(Entity* entity, const Vector3& position) {
  if (entity == nullptr) return;
  const float point[3] = {position.x, position.y, position.z};
  entity->SetFloatPosition(point);
}

void EntityServices::SetOrientation(Entity* entity, const Quaternion& rotation) {
  if (entity == nullptr) return;
  const float* q = entity->state->rotation;
  const Quaternion stored(q[0], q[1], q[2], q[3]);
  const float difference = std::fmax(std::fmax(std::fabs(rotation.x - stored.x), std::fabs(rotation.y - stored.y)),
                                     std::fmax(std::fabs(rotation.z - stored.z), std::fabs(rotation.w - stored.w)));
  // A turn this small is not stored, so slow turns add up against the last stored rotation: steps
  // of 0.000004 pass on the third, at 0.000012. The negated test also returns when the difference
  // is NaN.
  if (!(difference > kOrientationEpsilon)) return;
  const float turned[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  // Stored before the model check, so an entity without a model still turns.
  entity->SetRotation(turned);
  ConstAnim* model = entity->state->model;
  if (model == nullptr || entity->meshInstance == nullptr) return;
  const int nodes = model->node_count();
  // A turn moves the whole model, so every node is relit, with delay 0 instead of the spread
  // SetAnimationFrame uses.
  for (int node = 0; node < nodes; ++node) links::RequestRelight(entity, node, 0);
}

// ---------------------------------------------------------------- heights

float EntityServices::GetGroundHeight(float x, float z) {
  GroundServices* grid = RunningGround();
  return grid ? grid->get_ground_height(x, z) : 0.0f;
}

float EntityServices::GetSurfaceHeight(float x, float z) {
  GroundServices* grid = RunningGround();
  return grid ? grid->get_surface_height(x, z) : 0.0f;
}

float EntityServices::GetWaveHeight(float x, float z, float t) {
  // The ground serves only as a sign that a world is running; the height itself comes from
  // WaveHeights for time t.
  if (RunningGround() == nullptr) return 0.0f;
  return WaveHeights(t).At(x, z);
}

SoundFileEntry* EntityServices::SampleCacheHead() { return Cache().head; }

EntityServices& GetEntityServices() {
  static EntityServices services;
  return services;
}

// Every pointer got from CacheSample or SampleCacheHead dangles after this, so holders must drop
// theirs first.
void ResetEntityServices() {
  SampleCache& cache = Cache();
  for (auto& node : cache.nodes) node->Free();
  cache.nodes.clear();
  // Without this the next CacheSample would walk destroyed nodes.
  cache.head = nullptr;
}

}  // namespace kvz
