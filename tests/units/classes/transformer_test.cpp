// The transformer: its deploy state and marker test against the energy net, the carried type
// saved and loaded, the deployment through the game server's creation with the facing, the
// placement and the event name, the selection it leaves, one deployment only, and the tooltip and
// panel line that name the carried type.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/def_reader.h"
#include "base/text_database.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/object_block.h"
#include "entities/unit_actions.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "support/server_double.h"
#include "units/classes/unit_klaywor.h"
#include "units/unit_economy.h"
#include "ui/ui_services.h"

namespace kvz::test {
namespace {

// What the game server was asked to create for a deployment.
struct Deployment {
  std::string templateName;
  int owner = -1;
  int32_t x = 0, z = 0, facing = -1;
};
std::vector<Deployment>& Deployments() {
  static std::vector<Deployment> list;
  return list;
}
Entity*& DeployedEntity() {
  static Entity* made = nullptr;
  return made;
}

// Player 0's energy net: one headquarters at the origin, the longest rail 200; player 1 has no
// economy.
class TransformerTest : public UnitEconomyTest {
 protected:
  void SetUp() override {
    UnitEconomyTest::SetUp();
    FlatLand(50);
    const EnergyNet& net = NetAt(0, 0, 0);
    ASSERT_NE(net.Root(), nullptr);
    ASSERT_EQ(net.Root()->x, 0);
    ASSERT_EQ(net.Root()->z, 0);
    UnitKind("klay", "UnitKlaywor", kHeavyGroundUnit)->typeCode = 21;
    UnitKind("airport", "UnitNashorn", kHeavyGroundUnit)->typeCode = 71;
    UnitKind("relay", "UnitNashorn", kHeavyGroundUnit)->typeCode = 79;
    UnitKind("gun", "UnitNashorn", kHeavyGroundUnit)->typeCode = 25;
    Deployments().clear();
    DeployedEntity() = nullptr;
  }
  UnitKlaywor* Klaywor(int x, int z, int32_t carried, int player = 0, int facing = 0) {
    auto* k = dynamic_cast<UnitKlaywor*>(Spawn("klay", player, x, z, facing));
    k->SetEntityInside(carried);
    return k;
  }
  // The game server records the deployments and answers DeployedEntity(); the session is a
  // single-player game unless a test makes it a network game's server or client.
  struct DeployServer : ServerDouble {
    Entity* CreateDeployedEntity(const char* name, int owner, int32_t x, int32_t z, int32_t facing) override {
      Deployments().push_back({name, owner, x, z, facing});
      return DeployedEntity();
    }
    bool IsNetworkGame() const override { return network; }
    bool IsNetworkServer() const override { return network && hosts; }
    bool network = false;
    bool hosts = false;
  } server_;
};

// The rail reach less 8 (192) decides: 192 units from the node is in reach, 198 not; the marker
// point is rounded down to a multiple of 3 first (194 counts as 192, 197 as 195); types other
// than 71 and 79, and an owner without a net, are not checked.
TEST_F(TransformerTest, TheDeployStateFollowsTheEnergyNet) {
  struct Case {
    int x, player;
    int32_t carried;
    uint8_t state;
  };
  const Case cases[] = {{192, 0, 71, UnitKlaywor::kDeployInReach},   {198, 0, 71, UnitKlaywor::kDeployOutOfReach},
                        {192, 0, 79, UnitKlaywor::kDeployInReach},   {198, 0, 79, UnitKlaywor::kDeployOutOfReach},
                        {198, 0, 25, UnitKlaywor::kDeployUnchecked}, {192, 1, 71, UnitKlaywor::kDeployUnchecked}};
  for (const Case& c : cases) {
    UnitKlaywor* k = Klaywor(c.x, 0, c.carried, c.player);
    EXPECT_EQ(k->deploy_state, c.state) << c.x << " " << c.carried << " " << c.player;
    EXPECT_EQ(k->IsCheckedDeployType(), c.carried != 25);
  }
  UnitKlaywor* k = Klaywor(0, 0, 71);
  EXPECT_TRUE(k->CanDeployAt(192, 0));
  EXPECT_TRUE(k->CanDeployAt(194, 0));
  EXPECT_FALSE(k->CanDeployAt(195, 0));
  EXPECT_FALSE(k->CanDeployAt(197, 0));
  EXPECT_FALSE(Klaywor(0, 0, 71, 1)->CanDeployAt(0, 0));
}

// A move makes the state stale; the next frame takes it again at the new place.
TEST_F(TransformerTest, AFinishedMoveChecksThePlaceAgain) {
  UnitKlaywor* k = Klaywor(192, 0, 71);
  k->Update(0.1f);
  ASSERT_EQ(k->deploy_state, UnitKlaywor::kDeployInReach);
  k->SetPosition(300, 0, 50, true, true);
  k->Update(0.2f);
  EXPECT_EQ(k->deploy_state, UnitKlaywor::kDeployInReach);
  k->ResetWorkTarget();
  k->Update(0.3f);
  EXPECT_EQ(k->deploy_state, UnitKlaywor::kDeployOutOfReach);
}

// Carried type 0 is saved as 0 and loads as 79; other types load as they are.
TEST_F(TransformerTest, TheCarriedTypeIsSavedAndLoaded) {
  UnitKlaywor* k = Klaywor(0, 0, 0);
  std::string block;
  k->Save(&block);
  EXPECT_NE(block.find("\tentity_inside 0x00000000;\n"), std::string::npos);
  UnitKlaywor* copy = Klaywor(30, 0, 25);
  auto load = [&](const std::string& text) {
    DefReader reader;
    reader.SetObjectGrammar();
    ASSERT_EQ(reader.LoadText(("object2 \"klay\" 0x00000015 {\n" + text + "}\n").c_str()), 0) << reader.GetErrorText();
    ASSERT_EQ(reader.Validate(), 0);
    ObjectPlacement placement;
    ApplyObjectBlock(*copy, *reader.GetBlock(0), placement);
  };
  load(block);
  EXPECT_EQ(copy->entity_inside, 79);
  load("\tentity_inside 0x00000047;\n");
  EXPECT_EQ(copy->entity_inside, 71);
}

// The deployment asks for the carried template at the Klaywor's place with its facing, hands
// its event name to what was made, plays its sound, and leaves no selection; a second one does
// nothing, and the Klaywor can no longer be selected.
TEST_F(TransformerTest, DeployingCreatesTheCarriedStructureOnce) {
  UnitKlaywor* k = Klaywor(60, 30, 71, 0, 5);
  k->state->SetEventName("watched");
  k->SetSelectable(true);
  Entity* made = Spawn("airport", 0, 60, 30);
  DeployedEntity() = made;
  GameStateStruct& game = GetGameState();
  game.selectionHead = k;
  k->ExecuteAction(kActionTransform);
  ASSERT_EQ(Deployments().size(), 1u);
  EXPECT_EQ(Deployments()[0].templateName, "airport");
  EXPECT_EQ(Deployments()[0].owner, 0);
  EXPECT_EQ(Deployments()[0].x, k->state->position[0]);
  EXPECT_EQ(Deployments()[0].z, k->state->position[2]);
  EXPECT_EQ(Deployments()[0].facing, 5);
  ASSERT_NE(made->state->GetEventName(), nullptr);
  EXPECT_STREQ(made->state->GetEventName(), "watched");
  EXPECT_EQ(game.selectionHead, nullptr);
  EXPECT_EQ(sounds_.played.size(), 1u);
  EXPECT_NE(sounds_.played.back().find("build_03_klayvor.wav"), std::string::npos);
  EXPECT_FALSE(k->IsSelectable());
  EXPECT_NE(k->state->flags & kStateBusy, 0u);
  k->ExecuteAction(kActionTransform);
  k->Deploy();
  EXPECT_EQ(Deployments().size(), 1u);
}

// A creation that fails leaves the Klaywor as it was: not busy, selectable, and able to deploy
// again; a network client, whose creation the server makes later, keeps waiting.
TEST_F(TransformerTest, AFailedCreationLeavesTheKlayworFreeToDeployAgain) {
  UnitKlaywor* k = Klaywor(60, 30, 71);
  k->SetSelectable(true);
  DeployedEntity() = nullptr;
  k->ExecuteAction(kActionTransform);
  ASSERT_EQ(Deployments().size(), 1u);
  EXPECT_TRUE(k->IsSelectable());
  EXPECT_EQ(k->state->flags & kStateBusy, 0u);
  EXPECT_FALSE(k->deploying);
  EXPECT_TRUE(sounds_.played.empty());
  DeployedEntity() = Spawn("airport", 0, 60, 30);
  k->ExecuteAction(kActionTransform);
  EXPECT_EQ(Deployments().size(), 2u);
  EXPECT_FALSE(k->IsSelectable());
  EXPECT_NE(k->state->flags & kStateBusy, 0u);

  // A network client: nothing made here, the server's creation will come.
  UnitKlaywor* waiting = Klaywor(90, 30, 71);
  waiting->SetSelectable(true);
  DeployedEntity() = nullptr;
  server_.network = true;
  waiting->ExecuteAction(kActionTransform);
  EXPECT_FALSE(waiting->IsSelectable());
  EXPECT_NE(waiting->state->flags & kStateBusy, 0u);
  EXPECT_TRUE(waiting->deploying);
  // The server's own creation that fails frees it.
  UnitKlaywor* onServer = Klaywor(120, 30, 71);
  onServer->SetSelectable(true);
  server_.hosts = true;
  onServer->ExecuteAction(kActionTransform);
  EXPECT_TRUE(onServer->IsSelectable());
  EXPECT_FALSE(onServer->deploying);
}

// Carried type 0 deploys as 79; a type without a template creates nothing.
TEST_F(TransformerTest, TypeZeroDeploysAsTheRelay) {
  Klaywor(0, 0, 0)->ExecuteAction(kActionTransform);
  ASSERT_EQ(Deployments().size(), 1u);
  EXPECT_EQ(Deployments()[0].templateName, "relay");
  Klaywor(30, 0, 55)->ExecuteAction(kActionTransform);
  EXPECT_EQ(Deployments().size(), 1u);
}

// The panel's text lines as the interface receives them.
struct PanelTexts : NullUi {
  void SetPanelInfoText(int32_t index, const char* text) override { texts[index] = text; }
  bool ActionPanelShows(const Entity* entity) override { return entity != nullptr && entity == shown; }
  std::map<int32_t, std::string> texts;
  const Entity* shown = nullptr;  // the unit the panel shows
};

// The own name text with the carried type's name text in brackets: below it in the tooltip, after
// it on the panel's first line; a carried type without a template leaves the own name alone, and
// without an own name text there is no tooltip.
TEST_F(TransformerTest, TheTooltipAndThePanelNameTheCarriedType) {
  Texts().Set("n_klay", "Klaywor");
  Texts().Set("n_airport", "Small airport");
  Texts().Set("d_klay", "Turns into what it carries");
  UnitKlaywor* k = Klaywor(0, 0, 71);
  UnitTemplate* klay = k->unitTemplate;
  klay->nameKey = "n_klay";
  FindTemplateByTypeCode(71)->nameKey = "n_airport";
  std::string tip;
  ASSERT_TRUE(k->GetTooltipText(tip));
  EXPECT_EQ(tip, "Klaywor\n(Small airport)");
  klay->mouseOverKey = "d_klay";
  ASSERT_TRUE(k->GetTooltipText(tip));
  EXPECT_EQ(tip, "Klaywor\n(Small airport)\nTurns into what it carries");
  klay->mouseOverKey.clear();
  UnitKlaywor* unknown = Klaywor(30, 0, 55);
  ASSERT_TRUE(unknown->GetTooltipText(tip));
  EXPECT_EQ(tip, "Klaywor");

  PanelTexts panel;
  InstallUi(&panel);
  const Entity*& shown = panel.shown;
  shown = k;
  GetHudPanels().actionPanel = reinterpret_cast<ActionPanel*>(&panel);
  k->UpdatePanel();
  EXPECT_EQ(panel.texts[0], "Klaywor (Small airport)");
  shown = unknown;
  unknown->UpdatePanel();
  EXPECT_EQ(panel.texts[0], "Klaywor");
  // A panel that shows another unit is left alone.
  panel.texts.clear();
  k->UpdatePanel();
  EXPECT_TRUE(panel.texts.empty());
  GetHudPanels().actionPanel = nullptr;
  InstallUi(nullptr);

  klay->nameKey = "n_missing";
  EXPECT_FALSE(k->GetTooltipText(tip));
}

}  // namespace
}  // namespace kvz::test
