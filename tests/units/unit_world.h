// The world of the unit tests: the grid test world (a renderer on the recording back end in a
// temporary game folder, the entity world with its player table) with a map of datakit cluster
// files loaded by the real world grid, the two alliances of the rules tests (players 0 and 1,
// the local human player 0, against the computer players 2 and 3), a clock the test sets, unit
// templates made in code, and recorders for the game server's command table, the bullets, the
// sounds, the interface's event column and camera, and the mission events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/player_command_table.h"
#include "datakit/cluster_writer.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_panels.h"
#include "entities/rules_world.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "mission/mission_services.h"
#include "support/fake_game_clock.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "units/land_unit.h"
#include "units/move_grid.h"
#include "units/unit_base.h"
#include "units/unit_services.h"
#include "world/grid.h"
#include "world/grid_fixture.h"

namespace kvz::test {

// The mission events units raise, in order: "moved <id>", "action <n> <id>" and "upgraded <id>".
class UnitEventRecorder : public NullMissions {
 public:
  void OnUnitMoved(Entity* entity) override { events.push_back("moved " + Hex(entity)); }
  void OnUnitAction(int32_t action, Entity* entity) override {
    events.push_back("action " + std::to_string(action) + " " + Hex(entity));
  }
  void OnUnitUpgraded(Entity* entity) override { events.push_back("upgraded " + Hex(entity)); }
  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event ? 1 : 0;
    return n;
  }
  static std::string Hex(const Entity* entity) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", entity ? entity->Id() : 0u);
    return text;
  }
  std::vector<std::string> events;
};

// Sound that keeps "folder|name" of every effect played, and the emitter states set.
class UnitSoundRecorder : public NullSound {
 public:
  int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition*) override {
    played.push_back(std::string(folder ? folder : "") + "|" + (name ? name : ""));
    return 0;
  }
  void SetEmitterState(int state, Entity*) override { emitterStates.push_back(state); }
  std::vector<std::string> played;
  std::vector<int> emitterStates;
};

class UnitWorldTest : public GridTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Flat land at a height around the origin: the four clusters covering world -512..511 on both
  // axes (isle folder of player 0), every cell of one tile ("road", "grass", ...).
  Grid& FlatLand(int height = 50, const char* tile = "road");
  // The same four clusters with heights by the cluster's local height point (0..63 each, x along
  // world x).
  Grid& Land(const std::function<int(int x, int z)>& heights, const char* tile = "road");
  // A model "<name>.ani" in data\units\<name> of the named empty nodes, the first the root and
  // the others its children (each one unit higher than the last), as the unit's default model.
  ConstAnim* Model(UnitTemplate* t, const std::vector<std::string>& nodes);

  // A unit template of a class with a square footprint of `size` units fully covered and the
  // given extents, speed 1, the unit type of the class's kind.
  static UnitTemplate* UnitKind(std::string_view name, std::string_view className, int32_t unitType, int size = 9,
                                int height = 8);
  // One unit kind of each way of moving: "jet" (air), "ship" (water), "rifle" (infantry) and
  // "tank" (chains).
  static void MovingKinds();
  // A unit for a player at (x, z) facing that way, with 100 health, energy and action points,
  // 1 action point and 1 energy per move, 10 of each per attack, a range of 0..500.
  static UnitBase* Spawn(std::string_view templateName, int player, int x, int z, int facing = 0);

  // The voices of the unit events 1 (interception heard), 2 (seen) and 6 (move acknowledged)
  // play "heard.wav", "seen.wav" and "ack.wav" for the template.
  static void GiveVoices(UnitTemplate* t);

  void SetGameTime(float seconds) { clock_.SetGameTime(seconds); }

  // A shot of the attacker at the target as the bullet list keeps it, with a fire direction, a
  // flight time and an id, hitting nobody.
  static Bullet* MakeShot(Entity* attacker, int32_t fireDirection, float flightTime, int32_t shotId);

  // The icons of the unit's own service panel that are among `ids`, in panel order, each as its
  // id and its cell index (row x 4 + column).
  static std::vector<std::pair<int32_t, int32_t>> OwnPanelIcons(Entity* unit, std::initializer_list<int32_t> ids);

  FakeGameClock clock_;
  UnitEventRecorder missions_;
  UnitSoundRecorder sounds_;
};

// Flat land with one unit kind of each way of moving (MovingKinds), the move grids reset before
// and after: the range tests' world.
class MovingKindsWorldTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    ResetMoveGrids();
    FlatLand();
    MovingKinds();
  }
  void TearDown() override {
    ResetMoveGrids();
    UnitWorldTest::TearDown();
  }
};

}  // namespace kvz::test
