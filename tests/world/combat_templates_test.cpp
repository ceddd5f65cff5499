// The combat templates of the demo folder read as the game reads them: scrap heaps whose
// footprints grow with their size digit, a tank whose model has the aim point and two smoke
// nodes, an infantry man whose 26-frame animation makes his destruction last 37 seconds; and a
// destroyed demo unit leaving one of the heaps.
#include <gtest/gtest.h>

#include <string>

#include "datakit/combat_models.h"
#include "datakit/template_writer.h"
#include "entities/combat_world.h"
#include "entities/template_loading.h"
#include "grid_fixture.h"
#include "render/const_anim.h"

namespace kvz::test {
namespace {

class CombatTemplatesTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    Combatants::ResetCombat();
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::DemoTemplateFiles()));
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::CombatTemplateFiles()));
    ASSERT_EQ(Prepare(), 0);
  }
  void TearDown() override {
    ResetBulletList();
    DeleteAllEntities();
    ConstAnim::release(ConstAnim::kMission);
    ConstAnim::release(ConstAnim::kPermanent);
    GridTest::TearDown();
  }
};

TEST_F(CombatTemplatesTest, ScrapHeapsGrowWithTheirSize) {
  for (int n = 1; n <= 3; ++n) {
    for (int v = 1; v <= 3; ++v) {
      for (const char* prefix : {"scrap", "bscrap"}) {
        const std::string name = prefix + std::to_string(n) + "_" + std::to_string(v);
        const UnitTemplate* t = FindUnitTemplate(name, true);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->typeCode, kTypeScrap) << name;
        EXPECT_EQ(t->footprint->get_size(), datakit::kScrapFootprints[n - 1]) << name;
      }
    }
  }
}

TEST_F(CombatTemplatesTest, TheSmokingTankAndTheTrooper) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land(40));
  Build();
  Combatants::Alliances();
  Entity* smoker = EntityWorld::Spawn("demosmoker", 2, 20 * 512 - 65536 + 100, 20 * 512 - 65536 + 100);
  ASSERT_NE(smoker, nullptr);
  ASSERT_NE(smoker->state->model, nullptr);
  smoker->BindModelNodes();
  EXPECT_EQ(smoker->smokeNodes.size(), 2u);
  float target[3];
  EXPECT_TRUE(smoker->GetNodePosition("Target", target));
  Entity* trooper = EntityWorld::Spawn("demotrooper", 2, 20 * 512 - 65536 + 200, 20 * 512 - 65536 + 100);
  ASSERT_NE(trooper, nullptr);
  ASSERT_NE(trooper->state->model, nullptr);
  EXPECT_EQ(trooper->state->model->frame_count(), datakit::kTrooperFrames);
  trooper->TakeDamage(trooper->state->health, nullptr);
  EXPECT_FLOAT_EQ(trooper->state->destructionTime, 37.0f);
  // The tank's footprint of 16 is not above any heap's: the largest heap is left.
  smoker->TakeDamage(smoker->state->health, nullptr);
  const Entity* heap = GetGameState().Player(11)->entityList;
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(std::string(heap->TemplateName()).substr(0, 7), "scrap3_");
  EXPECT_NE(heap->state->model, nullptr);
  EXPECT_EQ(heap->nextOfOwner, nullptr);  // none from the trooper
}

}  // namespace
}  // namespace kvz::test
