// Tests of the map objects: their construction flags, the explosion that dies with its
// animation, the bobbing editor helper and the static object's animation start.
#include "entities/static_objects.h"

#include <gtest/gtest.h>

#include "entities/entity_world.h"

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
  EXPECT_NE(boom.state->flags & (kStateNodeEffectsRestart | kStateMapObject), 0u);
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

}  // namespace
}  // namespace kvz
