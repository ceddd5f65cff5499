// The world of the computer player tests: the grid test world (a renderer on the recording back
// end in a temporary game folder, the entity world with its player table) with an archipelago of
// datakit ASCII maps loaded by the real world grid, the demo's templates, two alliances (the local
// human player 0 against the computer player 1), a clock the test moves, units of the demo's
// templates placed per player whose tactical routines a script answers (or the real ones), the
// game server's calls recorded from the AI trace, tai.log, and a runner of the AI's real-time work
// that fails a turn that does not end within its budget of frames.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/ait.h"
#include "datakit/archipelago_writer.h"
#include "datakit/cell_map.h"
#include "entities/object_creation.h"
#include "support/fake_game_clock.h"
#include "units/air_unit.h"
#include "units/land_unit.h"
#include "units/stationary_unit.h"
#include "units/water_unit.h"
#include "world/grid_fixture.h"

namespace kvz::test {

// ---------------------------------------------------------------- scripted unit routines

// The answers the scripted units give and the calls they received. A routine of a unit answers
// the next of its programmed answers for that unit, else the next of those for every scripted
// unit, else its standing answer (unit's, then every unit's); with none of these the unit's real
// routine runs.
class UnitScript {
 public:
  static constexpr EntityID kEveryUnit = 0;
  // Answers used up one per call, in order.
  void Answer(const std::string& routine, std::vector<int32_t> answers, EntityID unit = kEveryUnit);
  // An answer given on every call once the programmed ones are used up.
  void Always(const std::string& routine, int32_t answer, EntityID unit = kEveryUnit);
  // The answer of the call, recorded as "<routine> 0x<unit id>[ <arguments>]".
  std::optional<int32_t> Take(const Entity& unit, const std::string& routine, const std::string& arguments);
  // The calls recorded, and how many begin with `prefix`.
  const std::vector<std::string>& calls() const { return calls_; }
  int Count(const std::string& prefix) const;
  void Reset();

 private:
  using Key = std::pair<EntityID, std::string>;
  std::map<Key, std::vector<int32_t>> answers_;
  std::map<Key, int32_t> always_;
  std::vector<std::string> calls_;
};
UnitScript& Script();

// A unit of one of the movement classes whose tactical routines go through the script.
template <class Base>
class ScriptedUnit : public Base {
 public:
  int32_t RTFindRangeStart() override { return Run("RTFindRangeStart", "", [&] { return Base::RTFindRangeStart(); }); }
  int32_t RTFindRangeRun1() override { return Run("RTFindRangeRun1", "", [&] { return Base::RTFindRangeRun1(); }); }
  int32_t RTFindRangeRun2() override { return Run("RTFindRangeRun2", "", [&] { return Base::RTFindRangeRun2(); }); }
  int32_t RTFRFillStart() override { return Run("RTFRFillStart", "", [&] { return Base::RTFRFillStart(); }); }
  int32_t RTFillRun1() override { return Run("RTFillRun1", "", [&] { return Base::RTFillRun1(); }); }
  int32_t RTFRFillRun2() override { return Run("RTFRFillRun2", "", [&] { return Base::RTFRFillRun2(); }); }
  int32_t RTComputeAttackFightPositionsStart(TAIUnitList* own, TAIUnitList* enemies) override {
    return Run("RTComputeAttackFightPositionsStart", "",
               [&] { return Base::RTComputeAttackFightPositionsStart(own, enemies); });
  }
  int32_t RTComputeAttackFightPositionsRun(TAIUnitList* enemies, TAIUnitList* own) override {
    return Run("RTComputeAttackFightPositionsRun", "",
               [&] { return Base::RTComputeAttackFightPositionsRun(enemies, own); });
  }
  int32_t RTComputeDefendFightPositionsStart(TAIUnitList* own, TAIUnitList* enemies) override {
    return Run("RTComputeDefendFightPositionsStart", "",
               [&] { return Base::RTComputeDefendFightPositionsStart(own, enemies); });
  }
  int32_t RTComputeDefendFightPositionsRun(TAIUnitList* enemies, TAIUnitList* own) override {
    return Run("RTComputeDefendFightPositionsRun", "",
               [&] { return Base::RTComputeDefendFightPositionsRun(enemies, own); });
  }
  int32_t RTSelectTargets(TAIUnitList* own, int32_t shots, TAIUnitList* candidates) override {
    return Run("RTSelectTargets", std::to_string(shots), [&] { return Base::RTSelectTargets(own, shots, candidates); });
  }
  int32_t RTFindNearestUnit(TAIUnitList* units) override {
    return Run("RTFindNearestUnit", "", [&] { return Base::RTFindNearestUnit(units); });
  }
  int32_t RTFollowPath(MovePath* path, int32_t* pointIndex) override {
    return Run("RTFollowPath", pointIndex ? std::to_string(*pointIndex) : "-",
               [&] { return Base::RTFollowPath(path, pointIndex); });
  }
  int32_t RTChooseAttackFightAction(TAIUnitList* enemies) override {
    return Run("RTChooseAttackFightAction", "", [&] { return Base::RTChooseAttackFightAction(enemies); });
  }
  int32_t RTChooseDefendFightAction(TAIUnitList* enemies) override {
    return Run("RTChooseDefendFightAction", "", [&] { return Base::RTChooseDefendFightAction(enemies); });
  }
  int32_t RTChooseDefendNonFightAction(TAIUnitList* enemies) override {
    return Run("RTChooseDefendNonFightAction", "", [&] { return Base::RTChooseDefendNonFightAction(enemies); });
  }
  int32_t RTCommandMoveToTarget(int32_t x, int32_t z, int32_t facing, Entity* target) override {
    return Run("RTCommandMoveToTarget", Args({x, z, facing}) + " " + Hex(target),
               [&] { return Base::RTCommandMoveToTarget(x, z, facing, target); });
  }
  int32_t RTCommandMove(int32_t x, int32_t z, int32_t facing) override {
    return Run("RTCommandMove", Args({x, z, facing}), [&] { return Base::RTCommandMove(x, z, facing); });
  }
  int32_t RTCommandAttack(Entity* target) override {
    return Run("RTCommandAttack", Hex(target), [&] { return Base::RTCommandAttack(target); });
  }
  int32_t RTCommandSpecial() override { return Run("RTCommandSpecial", "", [&] { return Base::RTCommandSpecial(); }); }
  int32_t RTWaitStartUnitAction() override {
    return Run("RTWaitStartUnitAction", "", [&] { return Base::RTWaitStartUnitAction(); });
  }
  int32_t RTWaitEndUnitAction() override {
    return Run("RTWaitEndUnitAction", "", [&] { return Base::RTWaitEndUnitAction(); });
  }

 private:
  template <typename Real>
  int32_t Run(const char* routine, const std::string& arguments, Real real) {
    const std::optional<int32_t> answer = Script().Take(*this, routine, arguments);
    return answer ? *answer : real();
  }
  static std::string Args(std::initializer_list<int32_t> values) {
    std::string text;
    for (int32_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
  }
  static std::string Hex(const Entity* entity) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", entity ? entity->Id() : 0u);
    return text;
  }
};

// ---------------------------------------------------------------- recorded game server calls

// The game server's calls made while a computer player's AI runs, and the AI's other trace lines
// (states, turn ends, group dumps), as the trace prints them ("tai P move 0xID X Z", ...).
class AiTraceRecorder {
 public:
  // Installs itself as the trace sink; the destructor removes it.
  AiTraceRecorder();
  ~AiTraceRecorder();
  AiTraceRecorder(const AiTraceRecorder&) = delete;
  AiTraceRecorder& operator=(const AiTraceRecorder&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // The lines whose word after "tai P" is `what` ("move", "attack", "goinside", "sendout",
  // "transfer", "endturn", "state", ...), with "tai P " cut off.
  std::vector<std::string> Of(const std::string& what) const;
  // The work states entered, in order, from the "tai P state S" lines of one player.
  std::vector<int32_t> States(int player) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// ---------------------------------------------------------------- the world

class AiWorldTest : public GridTest {
 protected:
  // The player of map markers and world objects.
  static constexpr int kObjectPlayer = 11;

  AiWorldTest();
  ~AiWorldTest() override;
  void SetUp() override;
  void TearDown() override;

  // Loads the archipelago into the world grid (clusters of no isle keep 99) with a rock of the
  // marker player standing on each of its '#' tiles.
  Grid& LoadArchipelago(const datakit::Archipelago& archipelago);
  // Loads the terrain of ASCII site and tube maps (each on clusters of its own) and places the
  // marker player's entities on their cells: a light infantry (one cell) on 'o' and 'B' (a
  // building's occupied footprint), a dummy building (a blocking object; its footprint also
  // touches the eight cells around) on 'x', a railway tube on 't'.
  Grid& LoadCellMaps(const std::vector<const datakit::CellMap*>& maps);

  // A unit or building of a demo template (by name: "nashorn", "ant", "magpie", "klaywor",
  // "orca", "ionstar", "hq", ...) for a player at world (x, z) on the surface. Units of category
  // unit answer through the script unless `scripted` is false; buildings are always real.
  Entity* Place(const char* templateName, int player, int x, int z, bool scripted = true);
  // The same at the centre of grid tile (column, row) (grid tile indices, 8 grid units each).
  Entity* PlaceOnTile(const char* templateName, int player, int column, int row, bool scripted = true);
  static int TileCentre(int tile) { return tile * 64 + 32 - 65536; }

  // The tactical AI of a player: the record's own, or one the test world keeps for it when
  // nothing installed the hook that makes them.
  AIT& Ai(int player);

  // Runs the AI's real-time work one call per frame of `frame` game seconds (the clock moves
  // first) while it works and its run flag is set; with `worldFrames` every frame also runs the
  // entity pass and the bullet list. The frames run, or -1 when `budget` frames did not end it
  // (a test fails then).
  int RunFrames(AIT& ai, int budget, float frame = 0.02f, bool worldFrames = false);

  // tai.log as written so far (the logs are closed and open again).
  std::string TaiLog();

  void SetGameTime(float seconds) {
    now_ = seconds;
    clock_.SetGameTime(seconds);
  }
  float now() const { return now_; }

  FakeGameClock clock_;
  AiTraceRecorder trace_;

 private:
  class Creation;
  std::unique_ptr<Creation> creation_;
  std::vector<std::unique_ptr<AIT>> ownedAis_;
  std::string taiLog_;
  float now_ = 0.0f;
};

}  // namespace kvz::test
