// The world of the turn-level and isle-pass tests: a small archipelago loaded into the running
// grid, one isle per isle number 0-10 along one row of clusters (the AI's home isle 1 of two land
// clusters, every other isle of one, a free cluster between neighbours) and a sea cluster of no
// isle at the end, so that the grid's own numbering of its land masses agrees with the isle
// numbers; players 0 and 1 in opposite alliances, unit and building templates made in code, and
// the tactical AI of player 1 with the squares of its isles filled from the loaded clusters.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "datakit/archipelago_writer.h"
#include "world/grid_fixture.h"

namespace kvz::test {

class AitTurnWorld : public GridTest {
 protected:
  static constexpr int kAi = 1;
  static constexpr int kEnemy = 0;
  // Cluster x indices, all at cluster y index kRow: isle i starts at IsleX(i).
  static constexpr int kRow = 20;
  static int IsleX(int isle) { return 10 + 3 * isle; }
  static constexpr int kHomeA = 13, kHomeB = 14, kIsle3 = 19, kIsle10 = 40, kSea = 43;

  void SetUp() override {
    GridTest::SetUp();
    const std::vector<std::string> land(8, "........");
    const std::vector<std::string> sea(8, "~~~~~~~~");
    datakit::Archipelago a;
    for (int isle = 0; isle < kIsleCount; ++isle) {
      ASSERT_TRUE(a.AddBlock(IsleX(isle), kRow, isle == kAi ? 2 : 1, 1, isle, land));
    }
    ASSERT_TRUE(a.Add(kSea, kRow, datakit::kArchNoIsle, sea));
    ASSERT_TRUE(a.Write(dir_.path()));
    a.NameIsleFolders();
    Build();
    a.RestoreNoIsle(*grid_);

    GameStateStruct& game = GetGameState();
    game.Player(kEnemy)->alliance = 0;
    game.Player(kAi)->alliance = 1;
    game.Player(kAi)->control = kPlayerComputer;
    game.AddAllianceMember(0, kEnemy);
    game.AddAllianceMember(1, kAi);

    EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    EntityWorld::Template("klaywor", "UnitKlaywor", kCategoryUnit);
    EntityWorld::Template("orca", "UnitOrca", kCategoryUnit)->unitType = kWaterUnit;
    EntityWorld::Template("alligator", "UnitAlligator", kCategoryUnit);
    EntityWorld::Template("crux", "UnitCrux", kCategoryUnit);
    EntityWorld::Template("spider", "UnitSpider", kCategoryUnit);
    EntityWorld::Template("xodom", "UnitXodom", kCategoryUnit);
    EntityWorld::Template("creator", "UnitCreator", kCategoryUnit);
    EntityWorld::Template("plane", "UnitComet", kCategoryUnit)->unitType = kAirUnit;
    EntityWorld::Template("hq", "BHQMilitary", kCategoryBuilding);
    EntityWorld::Template("powerplant", "BPowerPlant", kCategoryBuilding);

    ai_ = std::make_unique<AIT>();
    ai_->SetPlayerIndex(kAi);
    game.Player(kAi)->tacticalAi = ai_.get();
    // The squares of the isles, as the isle analysis leaves them.
    for (int isle = 0; isle < kIsleCount; ++isle) {
      FillSquares(isle, IsleX(isle), isle == kAi ? 2 : 1);
      ai_->isleStatus[isle] = kIsleWorked;
    }
  }

  void TearDown() override {
    GetGameState().Player(kAi)->tacticalAi = nullptr;
    ai_.reset();
    GridTest::TearDown();
  }

  // Squares of row 0 of an isle from `width` clusters starting at cluster x index `cx`.
  void FillSquares(int isle, int cx, int width) {
    for (int c = 0; c < width; ++c) {
      TAISquare& square = ai_->squares[isle][0][c];
      square.cluster = grid_->get_cluster_at(cx + c, kRow);
      square.clusterX = static_cast<uint16_t>(cx + c);
      square.clusterY = static_cast<uint16_t>(kRow);
    }
  }

  // World x (or z) of the centre of tile `tile` of cluster index `c`.
  static int World(int c, int tile = 3) { return (c * 64 + tile * 8 + 4) * 8 - 65536; }
  static Entity* Put(const char* templateName, int player, int cx, int tile = 3) {
    return EntityWorld::Spawn(templateName, player, World(cx, tile), World(kRow, 3));
  }

  // A group of the AI on an isle holding the entities, appended to the isle's list.
  TAIGroup* Group(int isle, std::initializer_list<Entity*> members, uint8_t status) {
    TAIGroup* group = ai_->NewGroup(&ai_->ownGroups[isle], 0);
    auto list = std::make_unique<TAIUnitList>();
    for (Entity* e : members) list->add(e);
    group->SetUnits(std::move(list), status);
    group->UpdateKind();
    ai_->ownGroups[isle].Add(group);
    return group;
  }
  TAIGroup* EnemyGroup(int isle, std::initializer_list<Entity*> members, uint8_t status) {
    TAIGroup* group = ai_->NewGroup(&ai_->enemyGroups[isle], 0);
    auto list = std::make_unique<TAIUnitList>();
    for (Entity* e : members) list->add(e);
    group->SetUnits(std::move(list), status);
    ai_->enemyGroups[isle].Add(group);
    return group;
  }

  // Closes the log channels and returns what tai.log received.
  std::string Tai() {
    LogManager().CloseAll();
    return dir_.Exists("logs/tai.log") ? dir_.Read("logs/tai.log") : std::string();
  }

  std::unique_ptr<AIT> ai_;
};

}  // namespace kvz::test
