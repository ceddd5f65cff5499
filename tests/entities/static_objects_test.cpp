// Tests of the map objects: their construction flags, the explosion that dies with its
// animation, the bobbing editor helper, the static object's animation start and the facing of
// shot effects.
#include "entities/static_objects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/def_reader.h"
#include "datakit/model_writer.h"
#include "entities/data_folder.h"
#include "entities/entity_services.h"
#include "entities/entity_world.h"
#include "entities/mesh_entity.h"
#include "entities/object_block.h"
#include "game/shared_constants.h"
#include "render/const_anim.h"
#include "render/transparent_meshes.h"

namespace kvz {
namespace {

class StaticObjectsTest : public ::testing::Test {
 protected:
  test::EntityWorld world_;
};

TEST_F(StaticObjectsTest, ConstructionFlags) {
  AttackableObject crate;
  EXPECT_NE(crate.state->flags & kStateMapObject, 0u);
  EXPECT_NE(crate.state->flags & kStateAnimates, 0u);
  EXPECT_EQ(crate.state->flags & kStateActive, 0u);
  Explosion boom;
  EXPECT_EQ(boom.state->GridMode(), 1);
  EXPECT_FALSE(boom.IsSelectable());
  EXPECT_EQ(boom.state->flags & kStateActive, 0u);
  // Both the node-effect restart (0x800) and the map object (0x200).
  EXPECT_EQ(boom.state->flags & 0xA00u, 0xA00u);
  Technology tech;
  EXPECT_EQ(tech.state->flags & kStateMapObject, 0u);
  EXPECT_EQ(tech.state->GridMode(), 0);
}

TEST_F(StaticObjectsTest, AnExplosionWithoutAModelDiesOnItsFirstUpdate) {
  test::EntityWorld::Template("boom", "Explosion", kCategoryObject);
  Entity* boom = test::EntityWorld::Spawn("boom", kNeutralPlayer);
  ASSERT_NE(boom, nullptr);
  EntityID id = boom->Id();
  EXPECT_EQ(boom->Update(0.5f), 0);
  EXPECT_FLOAT_EQ(boom->state->isDead, 1.0f);
  EXPECT_EQ(boom->state->flags & kStateDestructionSoundPlayed, 0u);
  EXPECT_EQ(GetGameServer().FindEntity(id), nullptr);
  RunEntityPass(0.6f);
  EXPECT_EQ(GetGameState().Player(kNeutralPlayer)->entityList, nullptr);
}

// A shot effect faces as asked: turned about the vertical by the facing's eighths of a turn, or
// by the pitch about (0, 0, -1) times the yaw about (0, 1, 0) when aimed.
TEST_F(StaticObjectsTest, ShotEffectsAreTurnedByTheFacingOrByPitchTimesYaw) {
  test::EntityWorld::Template("flash", "Explosion", kCategoryObject);
  WeaponEffectTable& table = Weapons();
  int32_t row = table.AddWeapon("cannon");
  table.SetField(row, kWeaponShotEffect, "flash");
  const float half = std::sqrt(0.5f);
  struct Case {
    bool aimed;
    int32_t facing;
    float yaw;
    float pitch;
    float expected[4];
  };
  const Case cases[] = {
      {false, 2, 0.0f, 0.0f, {0.0f, half, 0.0f, half}},
      {false, 4, 0.0f, 0.0f, {0.0f, 1.0f, 0.0f, 0.0f}},
      {true, 0, kPiF / 2, 0.0f, {0.0f, half, 0.0f, half}},
      {true, 0, 0.0f, kPiF / 2, {0.0f, 0.0f, -half, half}},
      {true, 0, kPiF / 2, kPiF / 2, {0.5f, 0.5f, -0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    if (c.aimed) {
      table.SpawnShotEffectAimed(row, 10.0f, 20.0f, 30.0f, c.yaw, c.pitch, false);
    } else {
      table.SpawnShotEffect(row, 10.0f, 20.0f, 30.0f, c.facing, false);
    }
    Entity* effect = GetGameState().Player(kNeutralPlayer)->entityList;
    ASSERT_NE(effect, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(effect->state->rotation[i], c.expected[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(effect->state->floatPosition[1], 20.0f);
  }
}

TEST_F(StaticObjectsTest, AHelperBobsBackToItsStartAfterThirtyTwoUpdates) {
  GeneralHelper helper;
  helper.state->floatPosition[1] = 100.0f;
  float highest = 100.0f;
  for (int i = 0; i < 32; ++i) {
    helper.Update(static_cast<float>(i));
    highest = std::max(highest, helper.state->floatPosition[1]);
  }
  EXPECT_NEAR(helper.state->floatPosition[1], 100.0f, 1e-3f);
  EXPECT_NEAR(highest, 100.0f + 16 * 0.4f, 1e-3f);
  EXPECT_EQ(helper.bobCounter, 0);
  // The spin turns only a model.
  EXPECT_FLOAT_EQ(helper.spinAngle, 0.0f);
}

// A saved marker stands mid-bob: its counter and spin are saved with it, so a loaded one bobs on
// from where it was and comes back to its rest height, not above it. A key out of range is
// refused.
TEST_F(StaticObjectsTest, ALoadedHelperBobsOnFromWhereItWasSaved) {
  GeneralHelper helper;
  helper.state->floatPosition[1] = 100.0f;
  for (int i = 0; i < 5; ++i) helper.Update(static_cast<float>(i));
  helper.spinAngle = 1.5f;
  std::string file;
  helper.WriteObjectBlock(&file);
  EXPECT_NE(file.find("\thelper_bob 5 1.500000;\n"), std::string::npos) << file;

  struct Case {
    const char* key;
    int32_t counter;
    float spin;
  };
  for (const Case& c : {Case{"helper_bob 5 1.5", 5, 1.5f}, Case{"helper_bob 32 1.5", 0, 0.0f},
                        Case{"helper_bob -1 1.5", 0, 0.0f}, Case{"helper_bob 3 0x7fc00000", 0, 0.0f}}) {
    SCOPED_TRACE(c.key);
    DefReader reader;
    reader.SetObjectGrammar();
    ASSERT_EQ(reader.LoadText(std::string("object2 \"x\" 0x9 {\n\t") + c.key + ";\n}\n"), 0);
    ASSERT_EQ(reader.Validate(), 0);
    GeneralHelper loaded;
    ObjectPlacement placement;
    ApplyObjectBlock(loaded, *reader.GetBlock(0), placement);
    EXPECT_EQ(loaded.bobCounter, c.counter);
    EXPECT_FLOAT_EQ(loaded.spinAngle, c.spin);
  }

  GeneralHelper loaded;
  loaded.bobCounter = 5;
  loaded.state->floatPosition[1] = helper.state->floatPosition[1];
  for (int i = 5; i < 32; ++i) loaded.Update(static_cast<float>(i));
  EXPECT_NEAR(loaded.state->floatPosition[1], 100.0f, 1e-3f);
}

TEST_F(StaticObjectsTest, WithoutAnimationTheStartFollowsTheClock) {
  UnattackableObject rock;
  rock.state->animationFrame = 7;
  rock.Update(3.0f);
  EXPECT_FLOAT_EQ(rock.startTime, 3.0f);
  EXPECT_EQ(rock.startFrame, 7);
  rock.state->flags &= ~static_cast<uint32_t>(kStateAnimates);
  rock.state->animationFrame = 9;
  rock.Update(4.0f);
  EXPECT_EQ(rock.startFrame, 9);
}

class AnimatedObjectsTest : public StaticObjectsTest {
 protected:
  void TearDown() override { ConstAnim::release_permanent(); }

  // A model of `frames` frames with a root and the named nodes, loaded from the data folder.
  ConstAnim* Model(int frames, std::vector<std::string> nodes = {}) {
    datakit::ModelBuilder builder(frames);
    int root = builder.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
    for (const std::string& node : nodes) builder.AddEmpty(node, root, datakit::TranslationMatrix(0, 1, 0));
    std::string folder = "data\\models\\m" + std::to_string(++models_);
    EXPECT_TRUE(datakit::WriteGameFiles(data_.root(), builder.Files(folder, "m.ani")));
    ConstAnim* model = ConstAnim::get_permanent(folder.c_str(), "m.ani");
    EXPECT_NE(model, nullptr);
    return model;
  }
  static void GiveModel(Entity& e, ConstAnim* model) {
    e.state->model = model;
    AttachMeshInstance(&e);  // the model code's own instance, freed with the entity
  }

  test::DataFolder data_;
  int models_ = 0;
};

TEST_F(AnimatedObjectsTest, AnExplosionLivesAsLongAsItsAnimation) {
  ConstAnim* model = Model(50);
  ASSERT_EQ(model->frame_count(), 50);
  UnitTemplate* t = test::EntityWorld::Template("boom", "Explosion", kCategoryObject);
  t->stateAnimations.push_back(model);
  Entity* boom = test::EntityWorld::Spawn("boom", kNeutralPlayer);
  ASSERT_NE(boom, nullptr);
  GiveModel(*boom, model);
  boom->Update(1.0f);
  EXPECT_NE(boom->state->flags & kStateDestructionSoundPlayed, 0u);
  EXPECT_EQ(boom->state->animationFrame, 25);
  boom->Update(1.96f);
  EXPECT_EQ(boom->state->animationFrame, 49);
  EXPECT_FLOAT_EQ(boom->state->isDead, 0.0f);
  boom->Update(2.0f);
  EXPECT_FLOAT_EQ(boom->state->isDead, 1.0f);
}

TEST_F(AnimatedObjectsTest, StaticObjectsAnimateFromTheirStartFrame) {
  AttackableObject crate;
  GiveModel(crate, Model(10));
  crate.Update(0.2f);
  EXPECT_EQ(crate.state->animationFrame, 5);
  crate.Update(0.6f);
  EXPECT_EQ(crate.state->animationFrame, 5);  // 15 frames wrap to 5
  crate.Update(0.72f);
  EXPECT_EQ(crate.state->animationFrame, 8);
  crate.state->flags &= ~static_cast<uint32_t>(kStateAnimates);
  crate.Update(3.0f);
  EXPECT_EQ(crate.startFrame, 8);
  EXPECT_FLOAT_EQ(crate.startTime, 3.0f);
  crate.state->flags |= kStateAnimates;
  crate.Update(3.1f);
  EXPECT_EQ(crate.state->animationFrame, 0);  // (2 + 8) mod 10: it goes on from frame 8
}

TEST_F(AnimatedObjectsTest, AModelWithoutFramesIsNotAnimated) {
  UnattackableObject rock;
  ConstAnim* frameless = Model(0);
  if (frameless == nullptr) GTEST_SKIP() << "models without frames do not load";
  ASSERT_EQ(frameless->frame_count(), 0);
  GiveModel(rock, frameless);
  rock.state->animationFrame = 3;
  rock.Update(5.0f);
  EXPECT_EQ(rock.state->animationFrame, 3);
  EXPECT_FLOAT_EQ(rock.startTime, 5.0f);
}

// A shot effect's length is the longest node track of its default animation at 25 frames a
// second, a node's track running to its last keyed frame.
TEST_F(AnimatedObjectsTest, AShotEffectLastsAsLongAsTheLongestTrackOfItsAnimation) {
  struct Case {
    const char* what;
    int frames;
    int rootKeys;   // the root is keyed in frames 0 .. rootKeys-1
    int childKeys;  // the child likewise; 0: never
    float length;
  };
  const Case cases[] = {
      {"every node keyed in all 50 frames", 50, 50, 50, 2.0f},
      {"the root runs longest", 50, 30, 10, 1.2f},
      {"the child runs longest", 40, 5, 40, 1.6f},
      {"a one-frame model", 1, 1, 1, 0.04f},
      {"a node without any key", 20, 20, 0, -1.0f},
  };
  WeaponEffectTable& table = Weapons();
  const int32_t row = table.AddWeapon("cannon");
  table.SetField(row, kWeaponShotEffect, "flash");
  UnitTemplate* flash = test::EntityWorld::Template("flash", "Explosion", kCategoryObject);
  for (const Case& c : cases) {
    datakit::ModelBuilder builder(c.frames);
    int root = builder.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
    int child = builder.AddEmpty("fire", root, datakit::TranslationMatrix(0, 1, 0));
    for (int f = c.rootKeys; f < c.frames; ++f) builder.HideInFrame(root, f);
    for (int f = c.childKeys; f < c.frames; ++f) builder.HideInFrame(child, f);
    std::string folder = "data\\models\\e" + std::to_string(++models_);
    ASSERT_TRUE(datakit::WriteGameFiles(data_.root(), builder.Files(folder, "e.ani")));
    ConstAnim* model = ConstAnim::get_permanent(folder.c_str(), "e.ani");
    ASSERT_NE(model, nullptr) << c.what;
    flash->stateAnimations.assign(1, model);
    EXPECT_NEAR(table.SpawnShotEffect(row, 0, 0, 0, 0, false), c.length, 1e-6f) << c.what;
    EXPECT_NEAR(table.SpawnShotEffectAimed(row, 0, 0, 0, 0.5f, 0.25f, false), c.length, 1e-6f) << c.what;
  }
  // An effect without an animation has no length; a row without an effect spawns nothing.
  flash->stateAnimations.clear();
  EXPECT_EQ(table.SpawnShotEffect(row, 0, 0, 0, 0, false), -1.0f);
  const int32_t bare = table.AddWeapon("bare");
  EXPECT_EQ(table.SpawnShotEffect(bare, 0, 0, 0, 0, false), 0.0f);
}

// The spin reaches the drawing through the helper's own node matrix overrides: node 0 turns
// about (0, 0, 1), the other nodes keep their key matrices.
TEST_F(AnimatedObjectsTest, AHelperWithAModelSpinsItsFirstNode) {
  GeneralHelper helper;
  GetEntityServices().SetModel(&helper, Model(4, {"flag"}));
  ASSERT_NE(helper.state->nodeMatrixOverrides, nullptr);
  for (int i = 0; i < 32; ++i) helper.Update(static_cast<float>(i));
  // 32 steps of 0.2 rad, wrapped once at a full turn.
  const float angle = 6.4f - 6.2831855f;
  EXPECT_NEAR(helper.spinAngle, angle, 1e-4f);
  const Matrix4* spin = helper.state->nodeMatrixOverrides->get(0);
  ASSERT_NE(spin, nullptr);
  const float expected[4][4] = {{std::cos(angle), -std::sin(angle), 0, 0},
                                {std::sin(angle), std::cos(angle), 0, 0},
                                {0, 0, 1, 0},
                                {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(spin->m[r][c], expected[r][c], 1e-4f) << r << "," << c;
  }
  EXPECT_EQ(helper.state->nodeMatrixOverrides->get(1), nullptr);
}

TEST_F(AnimatedObjectsTest, SmokeNodesAreThoseWithTwoCharactersAfterThePrefix) {
  Technology tech;
  tech.state->model = Model(1, {"_smoke01", "_SMOKE2x", "_smoke1", "_smoke001", "smoke01", "_smokeAB"});
  tech.BindModelNodes();
  EXPECT_EQ(tech.smokeNodes, (std::vector<int32_t>{1, 2, 6}));
  tech.state->model = nullptr;
  tech.BindModelNodes();
  EXPECT_TRUE(tech.smokeNodes.empty());
}

}  // namespace
}  // namespace kvz
