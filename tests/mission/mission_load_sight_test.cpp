// What the players see after the demo mission's events load units at its start: the sight pass
// the loads call for runs once they are done, before any other action, so that what the first
// frame leaves is what a pass after each load left: the enemy tanks loaded beside the player's
// are seen, and a tank an event creates after the loads is known only to its owner until the
// next pass, as it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "mission/mission_events.h"
#include "platform/sys.h"
#include "support/demo_mission.h"

namespace kvz {
namespace {

constexpr int kEnemy = 1;
constexpr uint32_t kLocalBit = 1u << 0;
constexpr uint32_t kEnemyBit = 1u << kEnemy;
// Beside the player's first tanks of the demo mission (-13696 -14208).
constexpr int kCreatedX = -13600;
constexpr int kCreatedZ = -14260;

std::string Tanks(int count, int x, int z) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "object \"nashorn\" {\n\tposition " + std::to_string(x + 12 * i) + " 60 " + std::to_string(z) + ";\n}\n";
  }
  return text;
}

class MissionLoadSightTest : public test::DemoMissionTest {
 protected:
  void BeforeMission() override {
    // Loose files override the archive's: the mission's events are ours.
    const std::string folder = "data\\scenarios\\demo\\demo\\";
    platform::CreateDirectories("data\\scenarios\\demo\\demo");
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "near", Tanks(3, -13620, -14160)));
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "near2", Tanks(3, -13640, -14120)));
    ASSERT_TRUE(platform::WriteFileAtomic(
        folder + "events",
        "event { name \"first\"; load_units 1 \"near\"; }\n"
        "event { name \"second\"; load_units 1 \"near2\"; }\n"
        "event { name \"then\"; create_object \"nashorn\" 1 " + std::to_string(kCreatedX) + " " +
            std::to_string(kCreatedZ) + "; }\n"));
    // The archive learns of the loose files that override its own as it is mounted.
    FileSystem().UnmountAll();
    ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  }

  // The enemy's entities that the events made, in the order of its list.
  static std::vector<Entity*> EnemyEntities() {
    std::vector<Entity*> all;
    for (Entity* e = GetGameState().Player(kEnemy)->entityList; e != nullptr; e = e->nextOfOwner) all.push_back(e);
    return all;
  }
};

TEST_F(MissionLoadSightTest, TheLoadsOfTheStartAreSightedAndATankCreatedAfterThemIsNot) {
  const std::vector<Entity*> before = EnemyEntities();
  GetMissionEvents().Start();
  std::vector<Entity*> made;
  for (Entity* e : EnemyEntities()) {
    if (std::find(before.begin(), before.end(), e) == before.end()) made.push_back(e);
  }
  ASSERT_EQ(made.size(), 7u);
  // The last one made, of the player's highest id, is the created tank; the others were loaded.
  std::sort(made.begin(), made.end(), [](const Entity* a, const Entity* b) { return a->Id() < b->Id(); });
  Entity* created = made.back();
  made.pop_back();
  const std::vector<Entity*>& loaded = made;
  for (const Entity* e : loaded) {
    SCOPED_TRACE(e->Id());
    EXPECT_NE(e->state->seenMask & kLocalBit, 0u) << "a loaded tank beside the player's is seen after the start";
  }
  // The pass ran before the tank was created and none after it: as created, its owner's only.
  EXPECT_EQ(created->state->seenMask, kEnemyBit);
  // It stands in the player's sight all the same: the next pass sees it.
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_NE(created->state->seenMask & kLocalBit, 0u);
}

}  // namespace
}  // namespace kvz
