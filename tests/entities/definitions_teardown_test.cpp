// The folders Prepare sets for the model code, and the order of the teardown at exit: particles,
// mission, cached samples, permanent meshes, the kept texture groups and permanent animations,
// the player records from the last to the first, the node tree, the scenarios and the templates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datakit/model_writer.h"
#include "datakit/particle_writer.h"
#include "entities/data_folder.h"
#include "entities/entity_services.h"
#include "entities/template_loading.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/particle.h"
#include "render/particle_emitter.h"
#include "render/render_device.h"
#include "support/null_services.h"

namespace kvz {
namespace {

// One list shared by the three recording classes below, so entries from different services stand
// in the order they were made. It outlives each test, hence the clear in SetUp and another just
// before each measured step.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// What the teardown has already freed when the mission is unloaded and when the textures go.
class TeardownMissions : public test::NullMissions {
 public:
  // The exit test stores its live emitter here before the teardown; -1 until then.
  int emitter = -1;
  void RunScenario() override {}
  bool ScenarioRunning() override { return false; }
  void UnloadMission() override {
    // The entry is a snapshot taken during the call: whatever reads as gone, 0 or freed here was
    // torn down before the mission was unloaded.
    Calls().push_back(std::string("UnloadMission emitter ") + (ParticleEmitterExists(emitter) ? "live" : "gone") +
                      ", particles " + std::to_string(ParticleCount()) + ", samples " +
                      (EntityServices::SampleCacheHead() ? "cached" : "freed"));
  }
  int SaveGame(const char*, int) override { return 0; }
  void StripCarryOverSave(const char*) override {}
  void BriefingStop() override {}
  void CameraFxStopEffect() override {}
};

class TeardownRenderer : public RenderDevice {
 public:
  // Records which caches are still filled at the moment the texture groups go. The mask is printed
  // unsigned as eight hex digits, so a set top bit shows as 0x8.......
  int crTReleaseGroup(int32_t mask) override {
    char text[160];
    std::snprintf(text, sizeof text, "crTReleaseGroup 0x%08x samples %s, meshes %d, animations %d",
                  static_cast<uint32_t>(mask), EntityServices::SampleCacheHead() ? "cached" : "freed",
                  ConstMesh::cached_count(ConstMesh::kPermanent), ConstAnim::cached_count(ConstAnim::kPermanent));
    Calls().push_back(text);
    return 0;
  }
};

class RecordingTextures final : public MeshTextureSource {
 public:
  // Keeps the folder and name as the mesh loader passes them, and answers 1 for each request, so
  // no image files are needed.
  int Get(const char* folder, const char* name, uint32_t) override {
    Calls().push_back(std::string(folder) + "|" + name);
    return 1;
  }
  // Bump map requests get -1 and leave no entry in the list.
  int GetBumpmap(const char*, const char*, uint32_t, int, float) override { return -1; }
};
// At namespace scope because the mesh code holds a pointer to it; TearDown takes that pointer
// back.
RecordingTextures g_recordingTextures;

class DefinitionsTeardownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model caches start empty whatever ran before in this process: the exit's log lines
    // count what they free.
    ConstAnim::release_mission();
    ConstAnim::release_permanent();
    ConstMesh::release_mission();
    ConstMesh::release_permanent();
    Calls().clear();
    ResetGameState();
    InstallMissions(&missions_);
    InstallRenderer(&renderer_);
  }
  void TearDown() override {
    // Runs while the recorders are still installed, since it calls both of them. After the exit
    // test this is a second teardown, over state already freed.
    FreeAllTemplates();
    InstallMissions(nullptr);
    InstallRenderer(nullptr);
    SetMeshTextureSource(nullptr);
    ConstMesh::release_mission();
    ResetGameState();
    ResetEntityServices();
  }

  // Declared first, so it is built before SetUp and destroyed last: the relative game paths and
  // the open logs belong to this folder throughout the test.
  test::DataFolder data_;
  TeardownMissions missions_;
  TeardownRenderer renderer_;
};

TEST_F(DefinitionsTeardownTest, PrepareSetsTheParticleAndMaterialFolders) {
  // Wrong folders go in first, so the expectations can hold only if Prepare itself sets all three.
  SetParticleFolder("elsewhere\\fx");
  ConstMesh::set_detail_dir("elsewhere\\detail");
  ConstMesh::set_envmap_dir("elsewhere\\env");
  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(ParticleFolder(), "data\\particles");

  // The material folders show in the textures a mesh asks for.
  datakit::MeshFileSpec spec = datakit::BoxMesh(Vector3(0, 0, 0), Vector3(1, 1, 1), datakit::SimpleMaterial("wall"));
  spec.materialForm = datakit::MaterialForm::kCurrent;
  std::strcpy(spec.material.texture_name[kMeshDetailTexture], "grain");
  std::strcpy(spec.material.texture_name[kMeshEnvmapTexture], "sky");
  ASSERT_TRUE(datakit::WriteGameFile(data_.root(), "data\\objects\\box\\box.msh", datakit::MakeMeshFile(spec)));
  // Must be installed before the mesh is loaded, because the textures are requested during
  // get_mission.
  SetMeshTextureSource(&g_recordingTextures);
  Calls().clear();
  ASSERT_NE(ConstMesh::get_mission("data\\objects\\box", "box.msh"), nullptr);
  // The base texture comes from the mesh's own folder, while the bare names "grain" and "sky" are
  // joined to the detail and envmap folders.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"data\\objects\\box|wall", "data\\textures\\detail|grain",
                                                "data\\textures\\envmap|sky"}));
}

TEST_F(DefinitionsTeardownTest, TheExitFreesInTheOrderOfItsDependencies) {
  data_.Template("data\\units\\tank", "UnitNashorn");
  ASSERT_EQ(Prepare(), 0);

  // A live emitter with a particle, a cached sample, a permanent mesh and animation, a node tree.
  datakit::ParticleSetBuilder fire;
  fire.header().lifetime = 100;
  fire.header().rate = 10;
  fire.Track(kParamSize, {datakit::FloatKey(0, 1)});
  missions_.emitter = CreateParticleEmitter(0.0f, &fire.params());
  ASSERT_GE(missions_.emitter, 0);
  MoveParticleEmitter(missions_.emitter, 0, 0, 0);
  UpdateParticleEmitters(0.0f);
  ASSERT_GT(ParticleCount(), 0);
  // An empty file is enough for the sample to be cached.
  data_.File("data\\sounds\\shots\\bang.wav", "");
  ASSERT_NE(GetEntityServices().CacheSample(6, "data\\sounds\\shots", "bang.wav"), nullptr);
  datakit::MeshFileSpec box = datakit::BoxMesh(Vector3(0, 0, 0), Vector3(1, 1, 1), datakit::SimpleMaterial("wall"));
  ASSERT_TRUE(datakit::WriteGameFile(data_.root(), "data\\objects\\box\\box.msh", datakit::MakeMeshFile(box)));
  ASSERT_NE(ConstMesh::get_permanent("data\\objects\\box", "box.msh"), nullptr);
  datakit::ModelBuilder model(2);
  model.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
  ASSERT_TRUE(datakit::WriteGameFiles(data_.root(), model.Files("data\\objects\\flag", "flag.ani")));
  ASSERT_NE(ConstAnim::get_permanent("data\\objects\\flag", "flag.ani"), nullptr);
  GameStateStruct& game = GetGameState();
  game.nodeTree = std::make_unique<NodeTree>();
  game.nodeTree->children.push_back(std::make_unique<NodeTree>());
  game.scenario.strings.push_front("flag");

  Calls().clear();
  FreeAllTemplates();
  // Read together, the two entries fix the order: samples change from cached to freed between
  // them, so they go after the mission and before the textures. Meshes 0 with animations 1 puts
  // the texture release after the permanent meshes and before the permanent animations.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "UnloadMission emitter gone, particles 0, samples cached",
                         "crTReleaseGroup 0x80000001 samples freed, meshes 0, animations 1",
                     }));
  EXPECT_EQ(ConstAnim::cached_count(ConstAnim::kPermanent), 0);
  EXPECT_EQ(game.playerTable, nullptr);
  EXPECT_EQ(game.nodeTree, nullptr);
  EXPECT_TRUE(game.scenario.strings.empty());
  EXPECT_EQ(game.scenario.scenarioCount, 0);
  EXPECT_EQ(game.templateLists[1], nullptr);

  // The records go from the last to the first; the model caches are released before the
  // templates are deleted.
  const std::string tai = data_.Log("tai.log");
  size_t previous = 0;
  for (int player = 12; player >= 0; --player) {
    // The closing newline keeps player 1 from matching inside "player : 12", which stands earlier
    // in the log and would break the order check.
    const std::string line = "\n deleting player : " + std::to_string(player) + "\n";
    // The added newline lets the last record match even when the log ends right after its number.
    const size_t at = (tai + "\n").find(line);
    ASSERT_NE(at, std::string::npos) << player << tai;
    EXPECT_GE(at, previous) << player;
    previous = at;
  }
  const std::string log = data_.Log("log.log");
  const size_t meshes = log.find("ConstMesh::release(1): 1 meshes\n");
  const size_t animations = log.find("ConstAnim::release(1): 1 animations\n");
  const size_t tank = log.find("Deleting UnitTemplate tank\n");
  // These checks must precede the comparisons: npos is the largest size_t, so a missing animations
  // line would still pass as later than the meshes.
  ASSERT_NE(meshes, std::string::npos) << log;
  ASSERT_NE(animations, std::string::npos) << log;
  ASSERT_NE(tank, std::string::npos) << log;
  EXPECT_LT(meshes, animations);
  EXPECT_LT(animations, tank);
}

}  // namespace
}  // namespace kvz
