// The entity services over fake entities, models, sound and grid: the sample cache, positioned
// playback and unit voices, model and frame changes with their relighting, orientation, and the
// heights.
#include "entities/entity_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/registry_key.h"
#include "base/packed_file_system.h"
#include "entities/entity_access.h"
#include "entities/model_services.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/world_services.h"
#include "support/null_grid.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "ui/screens/game_renderer.h"

namespace kvz {
namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void Record(std::string call) { Calls().push_back(std::move(call)); }

// What the fake entity framework keeps per entity.
struct FakeEntity {
  Vector3 position;
  Quaternion rotation;
  ConstAnim* model = nullptr;
  int frame = 0;
  bool meshInstance = false;
  std::vector<int32_t> emitters;
  bool hasEmitters = false;
  int voiceList = -1;
};

FakeEntity* Fake(const Entity* entity) { return reinterpret_cast<FakeEntity*>(const_cast<Entity*>(entity)); }
Entity* AsEntity(FakeEntity& fake) { return reinterpret_cast<Entity*>(&fake); }

class FakeAccess : public EntityAccess {
 public:
  Vector3 GetFloatPosition(const Entity* e) override { return Fake(e)->position; }
  void SetFloatPosition(Entity* e, const Vector3& p) override { Fake(e)->position = p; }
  Quaternion GetRotation(const Entity* e) override { return Fake(e)->rotation; }
  void SetRotation(Entity* e, const Quaternion& q) override {
    Record("SetRotation");
    Fake(e)->rotation = q;
  }
  ConstAnim* GetModel(const Entity* e) override { return Fake(e)->model; }
  void StoreModel(Entity* e, ConstAnim* m) override {
    Record("StoreModel");
    Fake(e)->model = m;
  }
  int GetAnimationFrame(const Entity* e) override { return Fake(e)->frame; }
  void StoreAnimationFrame(Entity* e, int f) override { Fake(e)->frame = f; }
  bool HasMeshInstance(const Entity* e) override { return Fake(e)->meshInstance; }
  int32_t* EmitterIds(Entity* e, int& count) override {
    count = static_cast<int>(Fake(e)->emitters.size());
    return Fake(e)->hasEmitters ? Fake(e)->emitters.data() : nullptr;
  }
  void FreeEmitterIds(Entity* e) override {
    Record("FreeEmitterIds");
    Fake(e)->emitters.clear();
    Fake(e)->hasEmitters = false;
  }
  void AllocateEmitterIds(Entity* e, int count) override {
    Record("AllocateEmitterIds " + std::to_string(count));
    Fake(e)->emitters.assign(static_cast<size_t>(count), -1);
    Fake(e)->hasEmitters = true;
  }
  void FreeNodeMatrixOverrides(Entity*) override { Record("FreeNodeMatrixOverrides"); }
  void CreateNodeMatrixOverrides(Entity*, ConstAnim*) override { Record("CreateNodeMatrixOverrides"); }
  void ReleaseModelEffects(Entity*) override { Record("ReleaseModelEffects"); }
  void BindModelNodes(Entity*) override { Record("BindModelNodes"); }
  int VoiceListIndex(const Entity* e, int) override { return Fake(e)->voiceList; }
};

// An animation of the fake model code: node types and the key-matrix index per node and frame.
struct FakeAnim {
  std::vector<int> types;
  std::map<std::pair<int, int>, int> keys;  // (node, frame) -> key index; absent: -1
};
FakeAnim* Anim(const ConstAnim* anim) { return reinterpret_cast<FakeAnim*>(const_cast<ConstAnim*>(anim)); }
ConstAnim* AsAnim(FakeAnim& fake) { return reinterpret_cast<ConstAnim*>(&fake); }

class FakeModels : public ModelServices {
 public:
  ConstMesh* permanentMesh = nullptr;
  ConstMesh* missionMesh = nullptr;
  ConstAnim* permanentAnim = nullptr;
  ConstAnim* missionAnim = nullptr;
  int shiftDuringLoad = 0;

  ConstMesh* FindPermanentMesh(const char*, const char*) override { return permanentMesh; }
  ConstMesh* GetMissionMesh(const char*, const char*) override {
    Record("GetMissionMesh");
    return missionMesh;
  }
  ConstMesh* GetPermanentMesh(const char*, const char*) override { return permanentMesh; }
  ConstAnim* FindPermanentAnim(const char*, const char*) override { return permanentAnim; }
  ConstAnim* GetMissionAnim(const char*, const char*) override {
    shiftDuringLoad = Renderer().textureSizeShift;
    return missionAnim;
  }
  ConstAnim* GetPermanentAnim(const char*, const char*) override { return permanentAnim; }
  int AnimNodeCount(const ConstAnim* a) override { return static_cast<int>(Anim(a)->types.size()); }
  int AnimNodeType(const ConstAnim* a, int node) override { return Anim(a)->types[static_cast<size_t>(node)]; }
  int AnimFrameMatrixIndex(const ConstAnim* a, int node, int frame) override {
    auto it = Anim(a)->keys.find({node, frame});
    return it == Anim(a)->keys.end() ? -1 : it->second;
  }
  void AttachMeshInstance(Entity*) override { Record("AttachMeshInstance"); }
  void DetachMeshInstance(Entity*) override { Record("DetachMeshInstance"); }
  void RequestRelight(Entity*, int node, int frames) override {
    Record("RequestRelight " + std::to_string(node) + " " + std::to_string(frames));
  }
  void StopParticleEmitter(int id) override { Record("StopParticleEmitter " + std::to_string(id)); }
};

struct Played {
  std::string name;
  std::string folder;
  bool positioned = false;
  SoundPosition position;
};

class RecordingSound : public test::NullSound {
 public:
  std::vector<Played> played;
  int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition* position) override {
    Played p;
    p.name = name ? name : "";
    p.folder = folder ? folder : "";
    p.positioned = position != nullptr;
    if (position) p.position = *position;
    played.push_back(p);
    return 7;
  }
};

class FpsRenderer : public GameRenderer {
 public:
  int fps = 30;
  int crGetFps() override { return fps; }
  int crTGet(const char* folder, const char* name, uint32_t group) override {
    Record(std::string("crTGet ") + folder + " " + name + " " + std::to_string(group));
    return 5;
  }
};

class FakeGrid : public test::NullGrid {
 public:
  WaveParams waves;
  float get_ground_height(float x, float z) override { return x + 2.0f * z; }
  float get_surface_height(float x, float z) override { return x * z; }
  WaveParams get_wave_params() override { return waves; }
};

class EntityServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileSystem().UnmountAll();
    ResetEntityServices();
    ResetGameState();
    ResetFrameState();
    ResetDisplayOptions();
    platform::SRand(1);
    InstallEntityFields(&access_);
    InstallModels(&models_);
    InstallSound(&sound_);
    InstallRenderer(&renderer_);
    Calls().clear();
  }
  void TearDown() override {
    InstallEntityFields(nullptr);
    InstallModels(nullptr);
    InstallSound(nullptr);
    InstallRenderer(nullptr);
    SetRunningGrid(nullptr);
    ResetEntityServices();
    ResetGameState();
    ResetDisplayOptions();
  }

  EntityServices& services_ = GetEntityServices();
  test::TempDir game_;
  test::ScopedChdir cd_{game_.path()};
  FakeAccess access_;
  FakeModels models_;
  RecordingSound sound_;
  FpsRenderer renderer_;
};

TEST_F(EntityServicesTest, TheSampleCacheFindsFilesAndKeepsOneNodePerKey) {
  game_.Write("data/sounds/fx/shot.wav", "RIFF");
  game_.Write("data/sounds/fx/boom", "RIFF");

  SoundFileEntry* shot = services_.CacheSample(3, "data\\sounds\\fx", "shot");
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->name, "shot");  // found as shot.wav, kept without the extension
  EXPECT_EQ(shot->folder, "data\\sounds\\fx");
  EXPECT_EQ(shot->key, 3);
  EXPECT_EQ(services_.CacheSample(3, "DATA\\Sounds\\FX", "SHOT"), shot);

  SoundFileEntry* other = services_.CacheSample(4, "data\\sounds\\fx", "shot");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, shot);
  EXPECT_EQ(EntityServices::SampleCacheHead(), other);
  EXPECT_EQ(other->next, shot);

  EXPECT_NE(services_.CacheSample(3, "data\\sounds\\fx", "boom"), nullptr);
  EXPECT_EQ(services_.CacheSample(3, "data\\sounds\\fx", "missing"), nullptr);
  EXPECT_EQ(services_.CacheSample(3, "", "shot"), nullptr);
  EXPECT_EQ(services_.CacheSample(3, "data\\sounds\\fx", nullptr), nullptr);
}

TEST_F(EntityServicesTest, PlaybackPlacesSoundsInTheShiftedWorld) {
  FakeEntity tank;
  tank.position = Vector3(100.0f, 5.0f, -200.0f);
  SoundFileEntry entry;
  entry.Set("data\\sounds\\fx", "shot");

  EXPECT_EQ(services_.PlaySoundAt("a.wav", "f", Vector3(1.0f, 2.0f, 3.0f)), 7);
  services_.PlaySampleAt(&entry, Vector3(-65536.0f, 0.0f, 65535.0f));
  services_.PlaySampleAt(nullptr, Vector3());
  EXPECT_EQ(services_.PlaySampleAtEntity(&entry, AsEntity(tank)), 7);
  EXPECT_EQ(services_.PlaySampleAtEntity(&entry, nullptr), 7);
  EXPECT_EQ(services_.PlaySampleAtEntity(nullptr, AsEntity(tank)), 0);
  EXPECT_EQ(services_.PlaySoundAtEntity("b.wav", "g", AsEntity(tank)), 7);

  ASSERT_EQ(sound_.played.size(), 5u);
  EXPECT_FLOAT_EQ(sound_.played[0].position.x, 65537.0f);
  EXPECT_FLOAT_EQ(sound_.played[0].position.y, 65539.0f);
  EXPECT_EQ(sound_.played[0].position.flags, 0u);
  EXPECT_FLOAT_EQ(sound_.played[1].position.x, 0.0f);
  EXPECT_FLOAT_EQ(sound_.played[1].position.y, 131071.0f);
  EXPECT_EQ(sound_.played[1].name, "shot");
  EXPECT_FLOAT_EQ(sound_.played[2].position.x, 65636.0f);
  EXPECT_FLOAT_EQ(sound_.played[2].position.y, 65336.0f);
  EXPECT_FALSE(sound_.played[3].positioned);
  EXPECT_EQ(sound_.played[4].name, "b.wav");
  EXPECT_EQ(sound_.played[4].folder, "g");
}

TEST_F(EntityServicesTest, RandomSamplesUseTheProgramWideGenerator) {
  FakeEntity unit;
  SoundFileEntry a, b, c;
  a.Set("f", "a");
  b.Set("f", "b");
  c.Set("f", "c");
  SoundFileEntry* entries[] = {&a, &b, &c};
  EXPECT_EQ(services_.PlayRandomSample(entries, 0, AsEntity(unit)), 0);
  EXPECT_TRUE(sound_.played.empty());

  // The generator's first values from seed 1 are 41, 18467 and 6334.
  platform::SRand(1);
  for (int i = 0; i < 3; ++i) services_.PlayRandomSample(entries, 3, i == 2 ? nullptr : AsEntity(unit));
  ASSERT_EQ(sound_.played.size(), 3u);
  EXPECT_EQ(sound_.played[0].name, "c");  // 41 % 3
  EXPECT_EQ(sound_.played[1].name, "c");  // 18467 % 3
  EXPECT_EQ(sound_.played[2].name, "b");  // 6334 % 3
  EXPECT_EQ(sound_.played[0].position.flags, 1u);
  EXPECT_FALSE(sound_.played[2].positioned);

  SoundFileEntry* holes[] = {nullptr, nullptr};
  EXPECT_EQ(services_.PlayRandomSample(holes, 2, AsEntity(unit)), 0);
}

TEST_F(EntityServicesTest, UnitVoicesComeFromTheTemplatesList) {
  FakeEntity unit;
  unit.position = Vector3(10.0f, 0.0f, 20.0f);
  GetGameLists().voiceSamples[4] = {"v1.wav", "v2.wav"};

  unit.voiceList = -1;
  EXPECT_EQ(services_.PlayUnitVoice(0, AsEntity(unit)), 0);
  unit.voiceList = 5;  // an empty list
  EXPECT_EQ(services_.PlayUnitVoice(0, AsEntity(unit)), 0);
  unit.voiceList = 40;  // beyond the lists
  EXPECT_EQ(services_.PlayUnitVoice(0, AsEntity(unit)), 0);
  unit.voiceList = 4;
  GetGameOptions().unitVoices = false;
  EXPECT_EQ(services_.PlayUnitVoice(0, AsEntity(unit)), 0);
  EXPECT_TRUE(sound_.played.empty());

  GetGameOptions().unitVoices = true;
  platform::SRand(1);
  EXPECT_EQ(services_.PlayUnitVoice(0, AsEntity(unit)), 7);
  ASSERT_EQ(sound_.played.size(), 1u);
  EXPECT_EQ(sound_.played[0].name, "v2.wav");  // 41 % 2
  EXPECT_EQ(sound_.played[0].folder, "data\\sounds\\units");
  EXPECT_EQ(sound_.played[0].position.flags, 1u);
  EXPECT_FLOAT_EQ(sound_.played[0].position.x, 65546.0f);
  EXPECT_FLOAT_EQ(sound_.played[0].position.y, 65556.0f);
}

TEST_F(EntityServicesTest, ModelsComeFromThePermanentCacheFirst) {
  int meshA = 0, meshB = 0, animA = 0, animB = 0;
  models_.permanentMesh = reinterpret_cast<ConstMesh*>(&meshA);
  models_.missionMesh = reinterpret_cast<ConstMesh*>(&meshB);
  EXPECT_EQ(services_.LoadModel("f", "n"), models_.permanentMesh);
  models_.permanentMesh = nullptr;
  EXPECT_EQ(services_.LoadModel("f", "n"), models_.missionMesh);

  models_.missionAnim = reinterpret_cast<ConstAnim*>(&animB);
  struct Case {
    int32_t scale;
    int shift;
  };
  for (const Case& c : {Case{0, -1}, Case{1, 1}, Case{2, 2}}) {
    CurrentDisplayOptions().ObjTexScale = c.scale;
    EXPECT_EQ(services_.LoadAnimation("f", "n"), models_.missionAnim);
    EXPECT_EQ(models_.shiftDuringLoad, c.shift);
    EXPECT_EQ(Renderer().textureSizeShift, -1);
  }
  models_.permanentAnim = reinterpret_cast<ConstAnim*>(&animA);
  models_.shiftDuringLoad = 99;
  EXPECT_EQ(services_.LoadAnimation("f", "n"), models_.permanentAnim);
  EXPECT_EQ(models_.shiftDuringLoad, 99);

  EXPECT_EQ(services_.LoadTexture("d", "t"), 5);
  EXPECT_EQ(services_.LoadTextureFlagged("d", "t"), 5);
  EXPECT_EQ(Calls().back(), "crTGet d t 2147483648");
  EXPECT_EQ(Calls()[Calls().size() - 2], "crTGet d t 1");
}

TEST_F(EntityServicesTest, ChangingTheModelReleasesTheOldOneAndBindsTheNew) {
  FakeAnim oldAnim{{256, 259}, {}};
  FakeAnim newAnim{{256, 258, 259}, {}};
  FakeAnim plain{{256, 258}, {}};
  FakeEntity unit;
  unit.model = AsAnim(oldAnim);
  unit.hasEmitters = true;
  unit.emitters = {-1, 12};

  services_.SetModel(AsEntity(unit), AsAnim(oldAnim));
  EXPECT_TRUE(Calls().empty());  // already its model: not even the effects are released
  services_.SetModel(nullptr, AsAnim(newAnim));
  services_.SetModel(AsEntity(unit), nullptr);
  EXPECT_TRUE(Calls().empty());

  services_.SetModel(AsEntity(unit), AsAnim(newAnim));
  const std::vector<std::string> expected = {
      "ReleaseModelEffects", "StopParticleEmitter 12", "FreeEmitterIds",     "FreeNodeMatrixOverrides",
      "DetachMeshInstance",  "StoreModel",             "CreateNodeMatrixOverrides", "AttachMeshInstance",
      "AllocateEmitterIds 3", "BindModelNodes"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(unit.emitters, std::vector<int32_t>({-1, -1, -1}));

  Calls().clear();
  services_.SetModel(AsEntity(unit), AsAnim(plain));  // no emitter node: no ids kept
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "AllocateEmitterIds 2"), 0);
  EXPECT_FALSE(unit.hasEmitters);
}

TEST_F(EntityServicesTest, AFrameChangeRelightsOnlyTheNodesWhoseKeysChange) {
  FakeAnim anim{{256, 256, 256}, {{{0, 0}, 0}, {{0, 1}, 0}, {{1, 0}, 1}, {{1, 1}, 2}, {{2, 0}, 3}}};
  FakeEntity unit;
  unit.model = AsAnim(anim);
  unit.meshInstance = true;
  struct Case {
    int fps;
    int delay;
  };
  for (const Case& c : {Case{10, 5}, Case{17, 8}, Case{18, 1}, Case{60, 3}}) {
    SCOPED_TRACE(c.fps);
    renderer_.fps = c.fps;
    unit.frame = 0;
    Calls().clear();
    services_.SetAnimationFrame(AsEntity(unit), 1);
    const std::vector<std::string> expected = {"RequestRelight 1 " + std::to_string(c.delay),
                                               "RequestRelight 2 " + std::to_string(c.delay)};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(unit.frame, 1);
  }
  Calls().clear();
  services_.SetAnimationFrame(AsEntity(unit), 1);  // the same frame
  unit.meshInstance = false;
  services_.SetAnimationFrame(AsEntity(unit), 0);  // no mesh instance
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(unit.frame, 1);
}

TEST_F(EntityServicesTest, TinyOrientationChangesAreIgnored) {
  FakeAnim anim{{256, 256}, {}};
  FakeEntity unit;
  unit.model = AsAnim(anim);
  unit.meshInstance = true;
  services_.SetOrientation(AsEntity(unit), Quaternion(0.000005f, 0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(Calls().empty());
  EXPECT_FLOAT_EQ(unit.rotation.x, 0.0f);

  services_.SetOrientation(AsEntity(unit), Quaternion(0.0f, 0.0f, 0.00002f, 1.0f));
  const std::vector<std::string> expected = {"SetRotation", "RequestRelight 0 0", "RequestRelight 1 0"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_FLOAT_EQ(unit.rotation.z, 0.00002f);
  services_.SetOrientation(nullptr, Quaternion());

  services_.SetPosition(AsEntity(unit), Vector3(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(unit.position.y, 2.0f);
}

TEST_F(EntityServicesTest, ClocksAreTheFramesValues) {
  GetFrameState().StartGameClock(12.5f);
  GetFrameState().UpdateFrameClocks();
  EXPECT_EQ(services_.GetGameTime(), GetFrameState().GameTime());
  EXPECT_EQ(services_.GetFrameTime(), GetFrameState().GameStep());
  EXPECT_EQ(services_.GetRealTime(), GetFrameState().RealTime());
  int32_t out = 9;
  EXPECT_EQ(services_.ReturnZeroOut(nullptr, &out), 0);
  EXPECT_EQ(out, 0);
}

TEST_F(EntityServicesTest, HeightsComeFromTheRunningGrid) {
  EXPECT_EQ(services_.GetGroundHeight(3.0f, 4.0f), 0.0f);
  EXPECT_EQ(services_.GetWaveHeight(3.0f, 4.0f, 1.0f), 0.0f);
  FakeGrid grid;
  SetRunningGrid(&grid);
  EXPECT_EQ(services_.GetGroundHeight(3.0f, 4.0f), 11.0f);
  EXPECT_EQ(services_.GetSurfaceHeight(3.0f, 4.0f), 12.0f);

  for (float x : {-300.0f, 0.0f, 17.5f, 900.0f}) EXPECT_EQ(services_.GetWaveHeight(x, x * 0.5f, 3.0f), 0.0f);

  grid.waves.amplitude[0] = 6.0f;
  grid.waves.amplitude[1] = 3.0f;
  grid.waves.spatial[0] = 0.02f;
  grid.waves.spatial[1] = 0.037f;
  grid.waves.temporal[0] = 1.0f;
  grid.waves.temporal[1] = 0.3f;
  // Two crossed waves, 6 sin(0.02 x + t) sin(0.02 z + t) + 3 sin(0.037 x + 0.3 t) sin(0.037 z + 0.3 t),
  // against the sine itself: the table holds 1024 steps a turn and the angle is cut down to a
  // step, so each sine is off by at most one step's angle and each product by twice that.
  const double step = 2.0 * 3.14159265358979 / 1024.0;
  const double tolerance = (6.0 + 3.0) * 2.0 * step;
  for (float x : {-300.0f, 0.0f, 17.5f, 900.0f, 61.0f}) {
    const double z = 40.0 - x;
    const double t = 2.25;
    const double expected = 6.0 * std::sin(0.02 * x + t) * std::sin(0.02 * z + t) +
                            3.0 * std::sin(0.037 * x + 0.3 * t) * std::sin(0.037 * z + 0.3 * t);
    EXPECT_NEAR(services_.GetWaveHeight(x, static_cast<float>(z), static_cast<float>(t)), expected, tolerance) << x;
  }
}

}  // namespace
}  // namespace kvz
