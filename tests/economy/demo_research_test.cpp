// Over the demo folder's templates (its technology tree included): player 0 researches the
// sniper rifle in the academy, then places a power plant from the headquarters' build menu, and
// the headquarters' drones build it.
#include <string>
#include <vector>

#include "buildings/b_academy.h"
#include "buildings/building_values.h"
#include "datakit/template_writer.h"
#include "economy/economy_world.h"
#include "economy/items_net.h"
#include "entities/technology.h"
#include "entities/template_loading.h"
#include "mission/object_files.h"
#include "mission/scenario_script.h"
#include "support/recording_panel.h"

namespace kvz::test {
namespace {

class DemoResearchTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    // The demo's templates in place of the code-made ones.
    DeleteAllEntities();
    DeleteAllTemplates();
    // The mission code reads the demo's templates: their conditions, build actions and trees.
    InstallObjectCreation(nullptr);
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::DemoTemplateFiles()));
    ASSERT_EQ(Prepare(), 0);
    FlatTerrain();
    for (int k = 0; k < kResourceCount; ++k) {
      Record(0).stocks[k] = 100000.0f;
      Record(0).capacities[k] = 100000.0f;
    }
  }
  void TearDown() override {
    EconomyTest::TearDown();
    ConstAnim::release(ConstAnim::kPermanent);
  }

  // Every entity of player 0 takes one frame.
  void FrameAll(float t) {
    std::vector<Entity*> all;
    for (Entity* e = Record(0).entityList; e != nullptr; e = e->nextOfOwner) all.push_back(e);
    At(t);
    for (Entity* e : all) e->Update(t);
  }
  // One work step of a building, given the energy and water it needs.
  static void WorkStep(BuildingBase* b, float t) {
    const UnitTemplate* tpl = b->unitTemplate;
    SetBuildingValue(b, kWorkTimeWord, 1.0f);
    SetBuildingValue(b, kEnergyReceivedWord, tpl->resourceConsumption[0]);
    SetBuildingValue(b, kWaterReceivedWord, tpl->resourceConsumption[1]);
    b->Work(t);
  }
};

TEST_F(DemoResearchTest, ResearchInTheAcademyThenBuildFromTheMenu) {
  auto* hq = Spawn<BHQEconomyMode>("hq", 0, 300, 300);
  auto* academy = Spawn<BAcademy>("academy", 0, 150, 300);
  ASSERT_TRUE(hq && academy);
  Load();
  items_net& net = *ItemsNetOf(0);
  const UnitTemplate* rifle = FindUnitTemplate("sniperrifle", false);
  ASSERT_NE(rifle, nullptr);
  ASSERT_EQ(net.get_top_kind(rifle), kItemResearch);

  // The research: ordered from the technology tab, worked off with the academy joined to the
  // headquarters and the energy net.
  ScopedRecordingPanel view;
  academy->OpenActionPanel();
  ASSERT_EQ(view.panel.TabCount(), 3);
  ASSERT_NE(view.panel.Cell(2, 0, 0).icon, kPanelNoIcon);
  academy->OnTechTabCommand(static_cast<int32_t>(view.panel.Cell(2, 0, 0).icon), 0, 0);
  ASSERT_EQ(academy->state->productionQueue.size(), 1u);
  EXPECT_EQ(academy->state->productionQueue.front().unitTemplate, rifle);
  academy->state->tubesLink = 1;
  academy->state->energyLink = 1;
  academy->state->workState = 1;
  academy->work.lastWorkTime = 1.0f;
  float t = 2.0f;
  for (; t < 400.0f && !academy->state->productionQueue.empty(); t += 1.0f) WorkStep(academy, t);
  EXPECT_TRUE(net.is_done(rifle, kItemResearch));
  EXPECT_GT(t, 120.0f);

  // The build menu offers the power plant at its cell; a click on the map places it.
  hq->OpenActionPanel();
  const PanelIconId plantIcon = view.panel.Cell(0, 0, 2).icon;
  const UnitTemplate* plantTemplate = FindTemplateByBuildAction(static_cast<int32_t>(plantIcon), kCategoryBuilding);
  ASSERT_NE(plantTemplate, nullptr);
  EXPECT_EQ(plantTemplate->typeCode, kTypePowerPlant);
  hq->OnBuildingTabCommand(static_cast<int32_t>(plantIcon), 0, 0);
  GameStateStruct& game = GetGameState();
  game.pointerOnTerrain = true;
  game.pickPosition[0] = 150.0f;
  game.pickPosition[1] = 60.0f;
  game.pickPosition[2] = 100.0f;
  hq->ExecuteCommandOnTarget(nullptr);
  BuildingBase* plant = nullptr;
  for (Entity* e = Record(0).entityList; e != nullptr; e = e->nextOfOwner) {
    if (e->unitTemplate == plantTemplate) plant = dynamic_cast<BuildingBase*>(e);
  }
  ASSERT_NE(plant, nullptr);
  EXPECT_EQ(plant->State(), kBuildingPlaced);

  // The drones come out of the headquarters and build it.
  FindUnitTemplate("Creator", false)->speed = 0.0f;
  for (t += 1.0f; t < 3000.0f && plant->State() != kBuildingFinished; t += 0.5f) FrameAll(t);
  EXPECT_EQ(plant->State(), kBuildingFinished);
  EXPECT_GT(hq->registeredCreators, 0);
}

}  // namespace
}  // namespace kvz::test
