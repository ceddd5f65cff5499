// The entity services over real entities and models, with a recording sound manager and renderer
// and a stand-in grid: the sample cache, positioned playback and unit voices, model and frame
// changes with their relighting, orientation, and the heights.
#include "entities/entity_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/registry_key.h"
#include "base/packed_file_system.h"
#include "datakit/model_writer.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/mesh_entity.h"
#include "entities/unit_projection.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/cr_context.h"
#include "render/mesh_instance.h"
#include "render/particle_emitter.h"
#include "render/render_device.h"
#include "render/world_services.h"
#include "support/level_ground.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using datakit::ModelBuilder;
using datakit::SimpleMaterial;
using datakit::TranslationMatrix;

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void Record(std::string call) { Calls().push_back(std::move(call)); }

// A one-node quad facing up, its texture named so that loading it asks the texture source.
datakit::MeshFileSpec Quad() {
  datakit::MeshFileSpec s;
  s.vertices = {{{-1, 0, -1}, 0, 0, {0, 1, 0}}, {{-1, 0, 1}, 0, 1, {0, 1, 0}}, {{1, 0, 1}, 1, 1, {0, 1, 0}}};
  MeshFace f;
  f.index[0] = 0, f.index[1] = 2, f.index[2] = 1;
  s.faces = {f};
  s.groups = {0};
  s.material = SimpleMaterial("tex_a");
  return s;
}

// The texture source of the mesh loads: notes the renderer's texture reduction at each load.
class TextureShiftNotes final : public MeshTextureSource {
 public:
  int Get(const char*, const char*, uint32_t) override {
    Record("texture shift " + std::to_string(Cr().crTextureScaleShift));
    return -1;
  }
  int GetBumpmap(const char*, const char*, uint32_t, int, float) override { return -1; }
};
TextureShiftNotes g_textureShiftNotes;

// An entity that notes what it holds when the services release its model effects and bind its
// model's nodes.
class ModelledEntity final : public BaseTree {
 public:
  void ReleaseModelEffects() override { Record("ReleaseModelEffects " + Holding()); }
  void BindModelNodes() override { Record("BindModelNodes " + Holding()); }
  // Its model, its instance's model and its node overrides by their node counts, and its emitter ids.
  std::string Holding() const {
    const EntityState& s = *state;
    std::string text = "model " + Nodes(s.model) + " instance " +
                       (meshInstance ? Nodes(meshInstance->anim()) : std::string("none")) + " overrides " +
                       (s.nodeMatrixOverrides ? std::to_string(s.nodeMatrixOverrides->node_count()) : "none") +
                       " emitters";
    for (int32_t id : s.nodeEmitters) text += " " + std::to_string(id);
    return text;
  }
  static std::string Nodes(const ConstAnim* anim) { return anim ? std::to_string(anim->node_count()) : "none"; }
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

class TextureRenderer : public RenderDevice {
 public:
  int crTGet(const char* folder, const char* name, uint32_t group) override {
    Record(std::string("crTGet ") + folder + " " + name + " " + std::to_string(group));
    return 5;
  }
};

class FakeGround : public test::LevelGround {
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
    ResetDisplayOptions();
    ResetParticleSystem();
    InstallSound(&sound_);
    InstallRenderer(&renderer_);
    SetMeshTextureSource(&g_textureShiftNotes);
    tank_ = test::EntityWorld::Template("tank", "UnitBuggy", kCategoryUnit);
    Calls().clear();
  }
  void TearDown() override {
    DeleteAllEntities();
    ResetParticleSystem();
    SetMeshTextureSource(nullptr);
    InstallSound(nullptr);
    InstallRenderer(nullptr);
    SetRunningGround(nullptr);
    ResetEntityServices();
    ResetDisplayOptions();
    for (int cache : {ConstAnim::kMission, ConstAnim::kPermanent}) ConstAnim::release(cache);
    for (int cache : {ConstMesh::kMission, ConstMesh::kPermanent}) ConstMesh::release(cache);
  }

  // Writes a model's files into the game folder.
  void Write(const ModelBuilder& model, const std::string& folder) {
    ASSERT_TRUE(datakit::WriteGameFiles(game_.path(), model.Files(folder, "model.ani")));
  }
  // A unit of player 1 standing at a point.
  Entity* Unit(const Vector3& at = Vector3()) {
    Entity* unit = test::EntityWorld::Spawn("tank", 1);
    EXPECT_NE(unit, nullptr);
    const float point[3] = {at.x, at.y, at.z};
    if (unit != nullptr) unit->SetFloatPosition(point);
    return unit;
  }

  test::TempDir game_;
  test::ScopedChdir cd_{game_.path()};
  test::EntityWorld world_;
  EntityServices& services_ = GetEntityServices();
  RecordingSound sound_;
  TextureRenderer renderer_;
  UnitTemplate* tank_ = nullptr;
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
  Entity* tank = Unit(Vector3(100.0f, 5.0f, -200.0f));
  SoundFileEntry entry;
  entry.Set("data\\sounds\\fx", "shot");

  EXPECT_EQ(services_.PlaySoundAt("a.wav", "f", Vector3(1.0f, 2.0f, 3.0f)), 7);
  services_.PlaySampleAt(&entry, Vector3(-65536.0f, 0.0f, 65535.0f));
  services_.PlaySampleAt(nullptr, Vector3());
  EXPECT_EQ(services_.PlaySampleAtEntity(&entry, tank), 7);
  EXPECT_EQ(services_.PlaySampleAtEntity(&entry, nullptr), 7);
  EXPECT_EQ(services_.PlaySampleAtEntity(nullptr, tank), 0);
  EXPECT_EQ(services_.PlaySoundAtEntity("b.wav", "g", tank), 7);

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
  Entity* unit = Unit();
  SoundFileEntry a, b, c;
  a.Set("f", "a");
  b.Set("f", "b");
  c.Set("f", "c");
  SoundFileEntry* entries[] = {&a, &b, &c};
  EXPECT_EQ(services_.PlayRandomSample(entries, 0, unit), 0);
  EXPECT_TRUE(sound_.played.empty());

  // The generator's first values from seed 1 are 41, 18467 and 6334.
  platform::SRand(1);
  for (int i = 0; i < 3; ++i) services_.PlayRandomSample(entries, 3, i == 2 ? nullptr : unit);
  ASSERT_EQ(sound_.played.size(), 3u);
  EXPECT_EQ(sound_.played[0].name, "c");  // 41 % 3
  EXPECT_EQ(sound_.played[1].name, "c");  // 18467 % 3
  EXPECT_EQ(sound_.played[2].name, "b");  // 6334 % 3
  EXPECT_EQ(sound_.played[0].position.flags, 1u);
  EXPECT_FALSE(sound_.played[2].positioned);

  SoundFileEntry* holes[] = {nullptr, nullptr};
  EXPECT_EQ(services_.PlayRandomSample(holes, 2, unit), 0);
}

TEST_F(EntityServicesTest, UnitVoicesComeFromTheTemplatesList) {
  Entity* unit = Unit(Vector3(10.0f, 0.0f, 20.0f));
  GetGameLists().voiceSamples[4] = {"v1.wav", "v2.wav"};

  tank_->voiceLists[0] = -1;
  EXPECT_EQ(services_.PlayUnitVoice(0, unit), 0);
  tank_->voiceLists[0] = 5;  // an empty list
  EXPECT_EQ(services_.PlayUnitVoice(0, unit), 0);
  tank_->voiceLists[0] = 40;  // beyond the lists
  EXPECT_EQ(services_.PlayUnitVoice(0, unit), 0);
  EXPECT_EQ(services_.PlayUnitVoice(kVoiceKinds, unit), 0);  // no such event
  tank_->voiceLists[0] = 4;
  GetGameOptions().unitVoices = false;
  EXPECT_EQ(services_.PlayUnitVoice(0, unit), 0);
  EXPECT_TRUE(sound_.played.empty());

  GetGameOptions().unitVoices = true;
  platform::SRand(1);
  EXPECT_EQ(services_.PlayUnitVoice(0, unit), 7);
  ASSERT_EQ(sound_.played.size(), 1u);
  EXPECT_EQ(sound_.played[0].name, "v2.wav");  // 41 % 2
  EXPECT_EQ(sound_.played[0].folder, "data\\sounds\\units");
  EXPECT_EQ(sound_.played[0].position.flags, 1u);
  EXPECT_FLOAT_EQ(sound_.played[0].position.x, 65546.0f);
  EXPECT_FLOAT_EQ(sound_.played[0].position.y, 65556.0f);
}

TEST_F(EntityServicesTest, ModelsComeFromThePermanentCacheFirst) {
  ModelBuilder model;
  model.AddMesh("base", -1, Quad(), TranslationMatrix(0, 0, 0));
  Write(model, "data\\units\\m");
  // A mesh from the mission cache until the permanent cache holds it.
  ConstMesh* mission = services_.LoadModel("data\\units\\m", "base.msh");
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(ConstMesh::find_permanent("data\\units\\m", "base.msh"), nullptr);
  ConstMesh* permanent = services_.LoadPermanentModel("data\\units\\m", "base.msh");
  ASSERT_NE(permanent, nullptr);
  EXPECT_NE(permanent, mission);
  EXPECT_EQ(services_.LoadModel("data\\units\\m", "base.msh"), permanent);

  // A mission animation loads its textures reduced by the object texture scale (none for 0),
  // and the renderer is back at full size afterwards.
  Write(model, "data\\units\\a");
  struct Case {
    int32_t scale;
    int shift;
  };
  for (const Case& c : {Case{0, -1}, Case{1, 1}, Case{2, 2}}) {
    ConstAnim::release(ConstAnim::kMission);
    ConstMesh::release(ConstMesh::kMission);
    CurrentDisplayOptions().ObjTexScale = c.scale;
    Calls().clear();
    EXPECT_NE(services_.LoadAnimation("data\\units\\a", "model.ani"), nullptr);
    EXPECT_EQ(Calls(), std::vector<std::string>({"texture shift " + std::to_string(c.shift)}));
    EXPECT_EQ(Renderer().textureSizeShift, -1);
  }
  // Kept for the program, it is found there without a load.
  ConstAnim* kept = services_.LoadPermanentAnimation("data\\units\\a", "model.ani");
  ASSERT_NE(kept, nullptr);
  Calls().clear();
  EXPECT_EQ(services_.LoadAnimation("data\\units\\a", "model.ani"), kept);
  EXPECT_TRUE(Calls().empty());

  EXPECT_EQ(services_.LoadTexture("d", "t"), 5);
  EXPECT_EQ(services_.LoadTextureFlagged("d", "t"), 5);
  EXPECT_EQ(Calls().back(), "crTGet d t 2147483648");
  EXPECT_EQ(Calls()[Calls().size() - 2], "crTGet d t 1");
}

TEST_F(EntityServicesTest, ChangingTheModelReleasesTheOldOneAndBindsTheNew) {
  ModelBuilder twoNodes;
  const int base = twoNodes.AddMesh("base", -1, Quad(), TranslationMatrix(0, 0, 0));
  twoNodes.AddEmpty("hidden", base, TranslationMatrix(0, 5, 0));
  Write(twoNodes, "data\\units\\plain");
  ConstAnim* plain = ConstAnim::get_mission("data\\units\\plain", "model.ani");
  const datakit::SampleModel sample = datakit::BoxVehicleModel();  // with an exhaust emitter
  ASSERT_TRUE(datakit::WriteGameFiles(game_.path(), sample.files));
  ConstAnim* vehicle = ConstAnim::get_mission(sample.folder.c_str(), sample.aniName.c_str());
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(vehicle, nullptr);
  const std::string n = std::to_string(vehicle->node_count());

  ModelledEntity unit;
  Calls().clear();
  services_.SetModel(&unit, plain);
  EXPECT_EQ(Calls(), std::vector<std::string>({"ReleaseModelEffects model none instance none overrides none emitters",
                                               "BindModelNodes model 2 instance 2 overrides 2 emitters"}));
  Calls().clear();
  services_.SetModel(&unit, plain);  // already its model: not even the effects are released
  services_.SetModel(nullptr, vehicle);
  services_.SetModel(&unit, nullptr);
  EXPECT_TRUE(Calls().empty());

  // The old model's emitters stop; the new model has an emitter node, so the entity keeps an
  // id per node, none running yet.
  const int running = CreateParticleEmitter(0.0f, vehicle->node_particles(vehicle->find_node("_exhaust")));
  ASSERT_GT(running, 0);
  unit.state->nodeEmitters = {-1, running};
  Calls().clear();
  services_.SetModel(&unit, vehicle);
  std::string none;
  for (int i = 0; i < vehicle->node_count(); ++i) none += " -1";
  EXPECT_EQ(Calls(), std::vector<std::string>({"ReleaseModelEffects model 2 instance 2 overrides 2 emitters -1 " +
                                                   std::to_string(running),
                                               "BindModelNodes model " + n + " instance " + n + " overrides " + n +
                                                   " emitters" + none}));
  EXPECT_TRUE(FindParticleEmitter(running)->is_stopped());

  Calls().clear();
  services_.SetModel(&unit, plain);  // no emitter node: no ids kept
  EXPECT_EQ(Calls().back(), "BindModelNodes model 2 instance 2 overrides 2 emitters");
}

TEST_F(EntityServicesTest, ClocksAreTheFramesValues) {
  GetFrameState().StartGameClock(12.5f);
  GetFrameState().UpdateFrameClocks();
  EXPECT_EQ(services_.GetGameTime(), GetFrameState().GameTime());
  EXPECT_EQ(services_.GetFrameTime(), GetFrameState().GameStep());
  EXPECT_EQ(services_.GetRealTime(), GetFrameState().RealTime());
}

TEST_F(EntityServicesTest, HeightsComeFromTheRunningGrid) {
  EXPECT_EQ(services_.GetGroundHeight(3.0f, 4.0f), 0.0f);
  EXPECT_EQ(services_.GetWaveHeight(3.0f, 4.0f, 1.0f), 0.0f);
  FakeGround grid;
  SetRunningGround(&grid);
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
