// What the tests of the rules of play share: the entity world with a player table, a game clock
// the test sets, the log, and recording seams for the interface, the missions, the economy, the
// computer players and the sound, each writing one line per call into one list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "entities/entity_world.h"
#include "game/game_results.h"
#include "game/player_tick.h"
#include "game/player_visibility.h"
#include "support/fake_game_clock.h"
#include "support/log_capture.h"
#include "support/null_services.h"
#include "support/null_sound.h"

namespace kvz::test {

// Turns the calls that code under test makes on its services into text lines in one process-wide
// list, so a test can check them across services and in order. The recorders override methods of
// null bases and push through RulesCall; a few overrides only answer from public fields that the
// test sets, such as remaining or briefing. RulesTest clears the list and installs its recorders
// when constructed, takes them out when destroyed, and offers Count and Called to look lines up.
inline std::vector<std::string>& RulesCalls() {
  static std::vector<std::string> calls;
  return calls;
}
inline void RulesCall(const std::string& line) { RulesCalls().push_back(line); }

class RulesUi : public NullUi {
 public:
  bool bottomBar = true;
  int32_t remaining = 0;
  // Any list other than kGame is written as "ai", so a small-font "Hi" to kGame gives "game Hi
  // (small)".
  void AddListMessage(MessageListId list, const char* text, bool smallFont) override {
    RulesCall(std::string(list == MessageListId::kGame ? "game " : "ai ") + text + (smallFont ? " (small)" : ""));
  }
  void AddEventMessage(const char* text, int32_t type) override {
    RulesCall("event " + std::to_string(type) + " " + text);
  }
  bool HasBottomBar() override { return bottomBar; }
  // Only records: bottomBar keeps its value, so a test that needs HasBottomBar to change must set
  // the field itself.
  void ShowBottomBar(bool show) override { RulesCall(show ? "show bottom bar" : "hide bottom bar"); }
  void TurnTimerStart(int32_t seconds) override { RulesCall("timer start " + std::to_string(seconds)); }
  int32_t TurnTimerRemaining() override { return remaining; }
  void TurnTimerSetActive(bool active) override { RulesCall(active ? "timer active" : "timer inactive"); }
  // The amount is left out of the line, so a test matches on the kind alone.
  void SetResourceCounter(int32_t kind, int32_t, bool) override { RulesCall("counter " + std::to_string(kind)); }
  void DeselectAll() override { RulesCall("deselect all"); }
  void RefreshChatRecipients() override { RulesCall("chat recipients"); }
};

class RulesMissions : public NullMissions {
 public:
  bool briefing = false;
  void OnTurn(int32_t turn) override { RulesCall("OnTurn " + std::to_string(turn)); }
  void OnObjectDestroyed(Entity* entity) override { RulesCall(entity ? "OnObjectDestroyed" : "OnObjectDestroyed null"); }
  bool BriefingRunning() override { return briefing; }
  void EnterStatisticsScreen() override { RulesCall("statistics screen"); }
};

class RulesComputerPlayers : public NullComputerPlayers {
 public:
  void NewGroupCommand(int player) override { RulesCall("NewGroupCommand " + std::to_string(player)); }
  void CloseTurn(int player) override { RulesCall("CloseTurn " + std::to_string(player)); }
  void SetRunFlag(int player, bool run) override {
    RulesCall("run flag " + std::to_string(player) + (run ? " on" : " off"));
  }
  void AddDamageDealt(Entity*, int player, int32_t damage) override {
    RulesCall("dealt " + std::to_string(player) + " " + std::to_string(damage));
  }
  // Neither entity is recorded; player 1 taking 30 with attackerRecordPlayer 0 gives "taken 1 30
  // first of 0".
  void RecordHitTaken(Entity*, int player, int32_t damage, Entity*, int attackerRecordPlayer) override {
    RulesCall("taken " + std::to_string(player) + " " + std::to_string(damage) + " first of " +
              std::to_string(attackerRecordPlayer));
  }
};

// The economy: every economy step and building call recorded; the work bookkeeping is the
// building base's.
class RulesEconomy : public NullEconomy {
 public:
  EconomyServices* real = nullptr;
  void UpdateEconomy(int player, float) override {
    RulesCall("economy " + std::to_string(player) +
              (GetPlayerTickState().economyResync ? " resync" : ""));
    // Cleared only after the line above has read it, so one request marks one call: "economy 2
    // resync", then "economy 2" on the next.
    GetPlayerTickState().economyResync = 0;
  }
  void CheckHQConnections(int player) override { RulesCall("CheckHQConnections " + std::to_string(player)); }
  void CreateRealTubes(int player) override { RulesCall("CreateRealTubes " + std::to_string(player)); }
  // Reads c[0] and c[3], so the caller must pass at least four values.
  void CreateTubePath(int player, const int32_t* c) override {
    RulesCall("CreatePath " + std::to_string(player) + " " + std::to_string(c[0]) + " " + std::to_string(c[3]));
  }
  void ClearTubePathMarks(int player) override { RulesCall("ClearPathMarks " + std::to_string(player)); }
};

class RulesSound : public NullSound {
 public:
  // A null folder is written as "-", but name must not be null because a string is built from it.
  int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition* position) override {
    RulesCall(std::string("voice ") + name + " " + (folder ? folder : "-") + (position ? " at" : ""));
    return 0;
  }
};

class RulesTest : public ::testing::Test {
 protected:
  RulesTest() {
    // The list is static and outlives each fixture, so lines of an earlier test would otherwise be
    // counted here.
    RulesCalls().clear();
    economy_.real = &Economy();
    InstallUi(&ui_);
    InstallMissions(&missions_);
    InstallComputerPlayers(&ai_);
    InstallEconomy(&economy_);
    InstallSound(&sound_);
    ResetPlayerVisibility();
    GetCombatStatistics().Reset();
    GetPlayerTickState() = PlayerTickState{};
  }
  // The recorders are members and die after this body, so they are uninstalled first; otherwise
  // the services would be left pointing at destroyed objects.
  ~RulesTest() override {
    InstallUi(nullptr);
    InstallMissions(nullptr);
    InstallComputerPlayers(nullptr);
    InstallEconomy(nullptr);
    InstallSound(nullptr);
    ResetTexts();
    ResetPlayerVisibility();
    GetCombatStatistics().Reset();
    GetPlayerTickState() = PlayerTickState{};
    // The options are reset only here, not in the constructor, so a test that changes them relies
    // on this line to keep the change from the next one.
    GetGameOptions() = GameOptions{};
  }

  // A player's control and alliance, joined to the alliance's member table.
  static PlayerRecord& Player(int p, PlayerControl control, int alliance) {
    GameStateStruct& game = GetGameState();
    PlayerRecord& record = *game.Player(p);
    record.control = control;
    record.alliance = alliance;
    game.AddAllianceMember(alliance, p);
    return record;
  }
  // Records whose alliance is not set are in alliance 0; they are moved to `alliance` here.
  static void EmptySlotsTo(int alliance) {
    // Changes only the records still marked kPlayerEmpty, and does not enter them in the
    // alliance's member table as Player does.
    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord& record = *GetGameState().Player(p);
      if (record.control == kPlayerEmpty) record.alliance = alliance;
    }
  }
  // Compares whole lines: "economy 1" counts neither "economy 1 resync" nor "economy 10".
  static size_t Count(const std::string& line) {
    return static_cast<size_t>(std::count(RulesCalls().begin(), RulesCalls().end(), line));
  }
  static bool Called(const std::string& line) { return Count(line) > 0; }

  // Declared first, so it is built before the other members and destroyed after them.
  LogCapture log_;
  EntityWorld world_;
  FakeGameClock clock_;
  RulesUi ui_;
  RulesMissions missions_;
  RulesComputerPlayers ai_;
  RulesEconomy economy_;
  RulesSound sound_;
};

}  // namespace kvz::test
