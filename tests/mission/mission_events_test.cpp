// The mission events: the events file and its conversion, the phases, the hooks with their
// tests by kind, the saved flags and counts, the first frame of a new and of a loaded game, and
// the actions' effects on the game state.
#include "mission/mission_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/entity_world.h"
#include "game/game_state.h"
#include "mission/goal_list.h"
#include "support/log_capture.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/ui_services.h"
#include "sound/sound_services.h"

namespace kvz {
namespace {

// The actions run, one line each: "event action", with the kind after them when asked.
class ActionTrace final : public MissionEventList::ActionWatcher {
 public:
  explicit ActionTrace(bool withKind) : withKind_(withKind) {}
  void ActionRuns(int32_t event, int32_t action, int32_t kind) override {
    std::string line = std::to_string(event) + " " + std::to_string(action);
    if (withKind_) line += " " + std::to_string(kind);
    lines.push_back(line);
  }
  std::vector<std::string> lines;

 private:
  bool withKind_;
};

class MissionEventsTest : public ::testing::Test {
 protected:
  MissionEventsTest() {
    test::EntityWorld::Template("nashorn", "UnitNashorn", kCategoryUnit);
    test::EntityWorld::Template("buggy", "UnitBuggy", kCategoryUnit);
    GetGoalList().Clear();
    std::filesystem::create_directories(log_.dir().Path("s"));
    InstallUi(&ui_);
    InstallSound(&sound_);
  }
  ~MissionEventsTest() override {
    InstallUi(nullptr);
    InstallSound(nullptr);
    MissionEventList& events = GetMissionEvents();
    events.Clear();
    events.SetEnabled(false);
    events.actionWatcher = nullptr;
    GetGoalList().Clear();
  }

  // Loads an events file and starts the mission's events as a new game's first frame does.
  void Load(const std::string& text) {
    log_.dir().Write("m/events", text);
    ASSERT_EQ(LoadEvents("m"), 0);
    MissionEventList& events = GetMissionEvents();
    events.SetEnabled(true);
    GetGameState().firstFrameDone = true;
  }
  void LoadAndStart(const std::string& text) {
    Load(text);
    GetMissionEvents().Start();
  }
  static MissionEvent& Event(int i) { return *GetMissionEvents().GetEvent(i); }
  // An entity made without raising the creation hook, which the tests raise themselves.
  static Entity* Unit(const char* templateName, int player, float x = 0.0f, float z = 0.0f) {
    MissionEventList& events = GetMissionEvents();
    const bool on = events.Enabled();
    events.SetEnabled(false);
    Entity* e = test::EntityWorld::Spawn(templateName, player, static_cast<int>(x), static_cast<int>(z));
    events.SetEnabled(on);
    e->state->floatPosition[0] = x;
    e->state->floatPosition[2] = z;
    return e;
  }
  // Events fire an action we can see: each firing appends its button id to the allowed list.
  static size_t Allowed() { return GetGameLists().allowedCommands.size(); }

  test::LogCapture log_;
  test::EntityWorld world_;
  test::NullUi ui_;
  test::NullSound sound_;
};

TEST_F(MissionEventsTest, TheEventsFileBecomesRecordsAndDroppedKeywordsAddNothing) {
  Load(
      "event {\n name \"first\";\n flags 0x7;\n"
      " activation_conds { time \"x\" 3; objects_created 1 \"#tank\" 2; turn \"sometimes\" 4; }\n"
      " start_conds { button_pressed 0x7; units_in_square \"#any\" 1 2 10 20 30 5; }\n"
      " set_strings \"a\" \"b\"; create_object \"nashorn\" 2 100.5 200.9; goal_reached 2.9; destroy_object 0x3 \"t\";\n"
      "}\n"
      "event { water_level 1 2 3 4 5 6; }\n");
  ASSERT_EQ(GetMissionEvents().Count(), 2);
  MissionEvent& e = Event(0);
  EXPECT_STREQ(e.Name(), "first");
  EXPECT_EQ(e.flags, 0u);  // a condition added after the flags command sets them back
  ASSERT_EQ(e.activation.size(), 2u);
  EXPECT_EQ(e.activation[0]->kind, kCondObjectsCreated);
  EXPECT_EQ(e.activation[0]->numbers[0], 1.0f);
  EXPECT_STREQ(e.activation[0]->Name(), "#tank");
  EXPECT_EQ(e.activation[0]->numbers[1], 2.0f);
  // An unknown comparison is kept as one that never holds.
  EXPECT_EQ(e.activation[1]->kind, kCondTurn);
  EXPECT_EQ(e.activation[1]->numbers[0], 2.0f);
  EXPECT_EQ(e.activation[1]->names.GetCount(), 0);
  ASSERT_EQ(e.start.size(), 2u);
  EXPECT_EQ(e.start[0]->words[0], 7);
  EXPECT_EQ(e.start[1]->numbers[5], 5.0f);
  ASSERT_EQ(e.actions.size(), 3u);
  EXPECT_EQ(e.actions[0]->kind, kActCreateObject);
  EXPECT_EQ(e.actions[0]->numbers[1], 100.5f);
  EXPECT_EQ(e.actions[1]->kind, kActGoalReached);
  EXPECT_EQ(e.actions[1]->words[0], 2);  // integer by truncation
  EXPECT_EQ(e.actions[2]->words[0], 3);  // the raw word
  EXPECT_EQ(Event(1).actions.size(), 0u);
  EXPECT_EQ(GetMissionEvents().GetEvent(2), nullptr);
  EXPECT_NE(log_.Read("log.log").find("unknown comparison \"sometimes\""), std::string::npos);
}

TEST_F(MissionEventsTest, ABrokenOrMissingFileLeavesNoEvents) {
  EXPECT_EQ(LoadEvents("nowhere"), -1);
  log_.dir().Write("m/events", "event { name \"a\"; }\nevent { name \"b\"; objects_created 1; }\n");
  EXPECT_EQ(LoadEvents("m"), 0);
  EXPECT_EQ(GetMissionEvents().Count(), 0);
  EXPECT_NE(log_.Read("log.log").find("Parser exited with"), std::string::npos);
}

TEST_F(MissionEventsTest, ObjectsCreatedCountsLivingMatchesOfItsPlayer) {
  LoadAndStart("event { activation_conds { objects_created 1 \"#tank\" 2; } activate_button 0x5; }\n");
  MissionEventList& events = GetMissionEvents();
  Entity* dying = Unit("nashorn", 1);
  dying->state->destructionTime = 0.5f;
  events.OnObjectCreated(dying);               // being destroyed: no match
  events.OnObjectCreated(Unit("nashorn", 2));  // another player
  events.OnObjectCreated(Unit("buggy", 1));    // no tank
  events.OnObjectCreated(Unit("nashorn", 1));
  EXPECT_EQ(Allowed(), 0u);
  EXPECT_EQ(Event(0).activation[0]->numbers[1], 1.0f);
  events.OnObjectCreated(Unit("nashorn", 1));
  EXPECT_EQ(Allowed(), 1u);
  EXPECT_EQ(Event(0).flags, kEventActivated | kEventDone);
}

TEST_F(MissionEventsTest, AtMostTwoInASquareIsMetOnceAndStaysMet) {
  LoadAndStart(
      "event { activation_conds { units_in_square \"#anyunit\" 1 -2 0 100 100 0; } start_conds { enter_pressed; }"
      " activate_button 0x5; }\n");
  MissionEventList& events = GetMissionEvents();
  Unit("nashorn", 1, 10, 10);
  Unit("nashorn", 1, 20, 20);
  Entity* third = Unit("buggy", 1, 50, 50);
  events.OnUnitMoved(third);
  EXPECT_EQ(Event(0).activation[0]->met, 0);  // three inside
  third->state->floatPosition[0] = 150.0f;
  events.OnUnitMoved(third);
  EXPECT_EQ(Event(0).activation[0]->met, 1);
  EXPECT_EQ(Event(0).flags, kEventActivated);  // start conditions next
  Unit("buggy", 1, 60, 60);
  events.OnUnitMoved(nullptr);
  EXPECT_EQ(Event(0).activation[0]->met, 1);
  events.OnEnterPressed();
  EXPECT_EQ(Allowed(), 1u);
}

TEST_F(MissionEventsTest, ATurnConditionFollowsTheTurn) {
  LoadAndStart(
      "event { activation_conds { turn \"less OR equal\" 5; button_pressed 0x3; } activate_button 0x5; }\n");
  MissionEventList& events = GetMissionEvents();
  events.OnTurn(5);
  EXPECT_EQ(Event(0).activation[0]->met, 1);
  events.OnTurn(6);
  EXPECT_EQ(Event(0).activation[0]->met, 0);
  events.OnButtonPressed(3);
  EXPECT_EQ(Allowed(), 0u);
  events.OnTurn(4);
  EXPECT_EQ(Allowed(), 1u);
}

TEST_F(MissionEventsTest, StartFiresEventsWithoutConditionsAndTheirChainsInTheSameCall) {
  Load(
      "event { name \"later\"; activation_conds { event_ended \"Opening\"; } activate_button 0x2; }\n"
      "event { name \"opening\"; activate_button 0x1; }\n"
      "event { name \"waits\"; start_conds { space_pressed; } activate_button 0x3; }\n");
  ActionTrace trace(true);
  GetMissionEvents().actionWatcher = &trace;
  GetMissionEvents().Start();
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"1 0 8", "0 0 8"}));
  EXPECT_EQ(Event(2).flags, kEventActivated);
  EXPECT_EQ(Event(1).flags, kEventActivated | kEventDone);
}

// Starts the loaded events as a new game's first frame does: the actions they ran, in order.
std::vector<std::string> StartTraced() {
  ActionTrace trace(false);
  GetMissionEvents().actionWatcher = &trace;
  GetMissionEvents().Start();
  GetMissionEvents().actionWatcher = nullptr;
  return trace.lines;
}

int TanksOf(int player) {
  int tanks = 0;
  for (Entity* e = GetGameState().Player(player)->entityList; e != nullptr; e = e->nextOfOwner) ++tanks;
  return tanks;
}

// E events without conditions, each creating a tank: the creation hook raised by one event's
// action does not fire the events Start has not reached yet, so each runs its action once, in
// list order, and E tanks stand.
TEST_F(MissionEventsTest, EventsWithoutConditionsEachRunTheirActionsOnce) {
  for (int count : {1, 2, 3, 4, 10}) {
    SCOPED_TRACE(count);
    std::string text;
    for (int i = 0; i < count; ++i) text += "event { name \"e" + std::to_string(i) + "\"; create_object \"nashorn\" 1 0 0; }\n";
    Load(text);
    const int before = TanksOf(1);
    const std::vector<std::string> trace = StartTraced();
    EXPECT_EQ(TanksOf(1) - before, count);
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) expected.push_back(std::to_string(i) + " 0");
    EXPECT_EQ(trace, expected);
    for (int i = 0; i < count; ++i) EXPECT_EQ(Event(i).flags, kEventActivated | kEventDone);
  }
}

// An end announced by a hook inside Start (the creation of "b" announces the end of "a") reaches
// an event Start has reached at once, inside the action that raised it, and one Start has not
// reached yet once Start has reset it: each fires once.
TEST_F(MissionEventsTest, AnEndAnnouncedDuringStartReachesTheEventsAfterItOnce) {
  Load("event { name \"heard\"; activation_conds { event_ended \"a\"; } activate_button 0x1; }\n"
       "event { name \"a\"; activate_button 0x2; }\n"
       "event { name \"b\"; create_object \"nashorn\" 1 0 0; activate_button 0x3; }\n"
       "event { name \"later\"; activation_conds { event_ended \"a\"; } activate_button 0x4; }\n"
       "event { name \"after_b\"; activation_conds { event_ended \"b\"; } activate_button 0x5; }\n");
  EXPECT_EQ(StartTraced(), (std::vector<std::string>{"1 0", "2 0", "0 0", "2 1", "3 0", "4 0"}));
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{2, 1, 3, 4, 5}));
}

// A chain of events each fulfilled by the tank the one before it created nests a hook per event:
// past kMaxHookNesting the hook is refused and logged, no event runs its actions twice, and the
// stack holds (300 events, a chain deeper than the bound).
TEST_F(MissionEventsTest, HooksNestedDeeperThanTheBoundAreRefused) {
  std::string text;
  constexpr int kChain = 300;
  for (int i = 0; i < kChain; ++i) {
    text += "event { activation_conds { objects_created 1 \"#tank\" 1; } create_object \"nashorn\" 1 0 0; }\n";
  }
  text += "event { name \"first\"; create_object \"nashorn\" 1 0 0; }\n";
  Load(text);
  const int before = TanksOf(1);
  const std::vector<std::string> trace = StartTraced();
  EXPECT_GT(GetMissionEvents().RefusedHooks(), 0);
  std::vector<std::string> sorted = trace;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(TanksOf(1) - before, static_cast<int>(trace.size()));
  // The chain ran in order down to the bound: the creator, then events 0, 1, 2, ...
  ASSERT_GT(trace.size(), static_cast<size_t>(MissionEventList::kMaxHookNesting));
  EXPECT_EQ(trace[0], std::to_string(kChain) + " 0");
  for (int i = 0; i < MissionEventList::kMaxHookNesting - 1; ++i) EXPECT_EQ(trace[static_cast<size_t>(i) + 1], std::to_string(i) + " 0");
  const std::string log = log_.Read("log.log");
  EXPECT_NE(log.find("MissionEvents: hook refused: event 127 \"\" raised it in its action 0, 129 hooks deep, deeper than the 128 "
                     "a mission's events may nest"),
            std::string::npos)
      << log.substr(0, 2000);
}

// An event's create_object past the mission's bound of entities is refused at the action, naming
// the template and the event; the event's other actions run.
TEST_F(MissionEventsTest, CreateObjectPastTheMissionsBoundIsRefused) {
  Entity* filler = Unit("nashorn", 5);
  EntityTable& table = GetEntityTable();
  std::vector<EntityID> fillers;
  while (table.RoomForEntities(1)) {
    fillers.push_back(MakeEntityID(6, static_cast<uint32_t>(fillers.size() + 1)));
    table.RegisterEntity(fillers.back(), filler);
  }
  const int before = TanksOf(1);
  LoadAndStart("event { name \"more\"; create_object \"nashorn\" 1 0 0; activate_button 0x1; }\n");
  EXPECT_EQ(TanksOf(1), before);
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1}));
  EXPECT_NE(log_.Read("log.log").find("MissionEvent: create_object \"nashorn\" of event \"more\" refused: the mission "
                                      "holds 65536 entities, the most a mission may\n"),
            std::string::npos);
  for (EntityID id : fillers) table.UnregisterEntity(id);
}

TEST_F(MissionEventsTest, MarkEventDoneRunsNoActionsAndAnnouncesNoEnd) {
  LoadAndStart(
      "event { name \"A\"; activation_conds { enter_pressed; } activate_button 0x1; }\n"
      "event { name \"a\"; activation_conds { enter_pressed; } activate_button 0x1; }\n"
      "event { activation_conds { event_ended \"a\"; } activate_button 0x2; }\n");
  MissionEventList& events = GetMissionEvents();
  events.MarkEventDone("a");
  events.OnEnterPressed();
  events.OnSpacePressed();
  EXPECT_EQ(Allowed(), 0u);
  EXPECT_EQ(Event(0).flags, 3u);
  EXPECT_EQ(Event(1).flags, 3u);
}

TEST_F(MissionEventsTest, CameraHooksSwitchThemselvesOffOnceEveryCameraConditionIsMet) {
  LoadAndStart(
      "event { activation_conds { camera_left; camera_pitch_up; } activate_button 0x1; }\n"
      "event { activation_conds { enter_pressed; } start_conds { camera_left; } activate_button 0x2; }\n");
  MissionEventList& events = GetMissionEvents();
  EXPECT_TRUE(events.CameraConditionsOpen());
  events.OnCameraLeft();
  events.OnCameraPitchUp();
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1}));
  // The second event's start condition is still open.
  EXPECT_TRUE(events.CameraConditionsOpen());
  events.OnEnterPressed();
  events.OnCameraLeft();
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(events.CameraConditionsOpen());
  EXPECT_FALSE(events.AnyCameraConditionOpen());
}

TEST_F(MissionEventsTest, HooksDoNothingWhileTheListIsDisabled) {
  LoadAndStart("event { activation_conds { enter_pressed; } activate_button 0x1; }\n");
  MissionEventList& events = GetMissionEvents();
  events.SetEnabled(false);
  events.OnEnterPressed();
  EXPECT_EQ(Event(0).activation[0]->met, 0);
  events.SetEnabled(true);
  events.OnEnterPressed();
  EXPECT_EQ(Allowed(), 1u);
}

TEST_F(MissionEventsTest, TagsMatchNamesTemplatesAndKinds) {
  Entity* tank = Unit("nashorn", 1);
  tank->state->SetEventName("tank1");
  Entity* buggy = Unit("buggy", 1);
  EXPECT_TRUE(MatchObjectTag("TANK1", tank, true));
  EXPECT_TRUE(MatchObjectTag("Nashorn", tank, true));
  EXPECT_TRUE(MatchObjectTag("#ANY", buggy, true));
  EXPECT_TRUE(MatchObjectTag("#armored", buggy, true));
  EXPECT_FALSE(MatchObjectTag("#tank", buggy, true));
  EXPECT_FALSE(MatchObjectTag("#tanks", tank, true));
  tank->state->destructionTime = 0.0f;
  EXPECT_FALSE(MatchObjectTag("tank1", tank, true));
  EXPECT_TRUE(MatchEventObject("tank1", tank, true));  // the event name, whatever the state
  EXPECT_FALSE(MatchEventObject("nashorn", tank, true));
  EXPECT_EQ(FindEventObject("#any", 1), buggy);
  EXPECT_EQ(FindEventObject("#any", 13), nullptr);
}

TEST_F(MissionEventsTest, DestructionEndsGoOutWithTheNextHook) {
  LoadAndStart(
      "event { name \"gone\"; activation_conds { unit_destroyed \"tank1\"; } activate_button 0x1; }\n"
      "event { activation_conds { event_ended \"gone\"; } activate_button 0x2; }\n");
  Entity* tank = Unit("nashorn", 1);
  tank->state->SetEventName("tank1");
  MissionEventList& events = GetMissionEvents();
  events.OnObjectDestroyed(tank);
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1}));
  events.OnSpacePressed();
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1, 2}));
}

TEST_F(MissionEventsTest, ProbabilityAndScenarioTextAreNeverMetByAHook) {
  LoadAndStart("event { activation_conds { probability 100; scenario_text \"x\"; } activate_button 0x1; }\n");
  MissionEventList& events = GetMissionEvents();
  events.OnEnterPressed();
  events.OnTurn(1);
  events.OnObjectDestroyed(nullptr);
  events.OnEventEnded("x");
  EXPECT_EQ(Event(0).activation[0]->met + Event(0).activation[1]->met, 0);
  EXPECT_EQ(Allowed(), 0u);
}

// A new game: the turn start's hook before the first frame does not fire the events, so the
// first frame's Start fires each once; a loaded game's events act on their first hook.
TEST_F(MissionEventsTest, ANewGameFiresItsEventsOnceAndALoadedGameReactsAtOnce) {
  log_.dir().Write("m/events", "event { create_object \"nashorn\" 1 100 200; activate_button 0x1; }\n"
                               "event { activation_conds { objects_destroyed 1 \"#any\" 0; } activate_button 0x2; }\n");
  MissionEventList& events = GetMissionEvents();
  events.SetEnabled(false);
  ASSERT_EQ(LoadEvents("m"), 0);
  GetGameState().firstFrameDone = false;
  events.SetEnabled(true);
  events.OnObjectDestroyed(nullptr);  // the first turn start
  events.OnTurn(1);
  EXPECT_EQ(Allowed(), 0u);
  GetGameState().firstFrameDone = true;  // the first frame
  events.Start();
  events.OnObjectDestroyed(nullptr);
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1}));
  // One tank made, where the event put it (the unit's set-up keeps it on its placement step),
  // with full action points.
  int tanks = 0;
  for (Entity* e = GetGameState().Player(1)->entityList; e != nullptr; e = e->nextOfOwner) {
    ++tanks;
    EXPECT_NEAR(e->state->position[0], 100, 8);
    EXPECT_NEAR(e->state->position[2], 200, 8);
    EXPECT_EQ(e->state->actionPoints, e->state->maxActionPoints);
  }
  EXPECT_EQ(tanks, 1);

  // Saved and loaded: flags come from the save, Start never runs.
  ASSERT_EQ(SaveEventsFlags("s"), 0);
  events.SetEnabled(false);
  GetGameLists().allowedCommands.clear();
  ASSERT_EQ(LoadEvents("m"), 0);
  LoadEventsFlags("s");
  GetGameState().firstFrameDone = true;
  events.SetEnabled(true);
  events.OnObjectDestroyed(Unit("buggy", 1));
  EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{2}));
}

TEST_F(MissionEventsTest, FlagsAndCountsRoundTripExactly) {
  LoadAndStart(
      "event { name \"a\"; activation_conds { objects_created 1 \"#tank\" 3; enter_pressed; } start_conds { space_pressed; }"
      " activate_button 0x1; }\n"
      "event { name \"b\"; }\n");
  MissionEventList& events = GetMissionEvents();
  events.OnObjectCreated(Unit("nashorn", 1));
  events.OnEnterPressed();
  ASSERT_EQ(SaveEventsFlags("s"), 0);
  const std::string header = "#\n# File generated with fast script technology. Do not edit.\n#\n\n";
  EXPECT_EQ(log_.dir().Read("s/event_flags.def"),
            header +
                "resource {\n"
                "\tevent_flags 0x00 0x00000000;\n"
                "\tevent_actcond_flags 0x00 0x00000000 0x00000001;\n"
                "\tevent_stcond_flags 0x00 0x00000000;\n"
                "\n"
                "\tevent_flags 0x01 0x00000003;\n"
                "\n"
                "}\n");
  EXPECT_EQ(log_.dir().Read("s/event_counts.def"),
            header +
                "resource {\n"
                "\tevent_actcond_flags 0x00 2.000000 0.000000;\n"
                "\tevent_stcond_flags 0x00 0.000000;\n"
                "\n"
                "\n"
                "}\n");
  ASSERT_EQ(LoadEvents("m"), 0);
  LoadEventsFlags("s");
  EXPECT_EQ(Event(0).activation[0]->numbers[1], 2.0f);
  EXPECT_EQ(Event(0).activation[1]->met, 1);
  EXPECT_EQ(Event(1).flags, 3u);
  // Without the counts file the events file's counts stay.
  std::filesystem::remove(log_.dir().Path("s/event_counts.def"));
  ASSERT_EQ(LoadEvents("m"), 0);
  LoadEventsFlags("s");
  EXPECT_EQ(Event(0).activation[0]->numbers[1], 3.0f);
  EXPECT_EQ(Event(0).activation[1]->met, 1);
}

// ---------------------------------------------------------------- actions

struct ActionCase {
  const char* actions;
  bool mouseLock;
  uint32_t mouseMask;
  bool buttonLock;
  std::vector<int32_t> allowed;
  int32_t cameraMode;
  bool strategic;
};

class EventActionTest : public MissionEventsTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(EventActionTest, LocksAndCameraOptions) {
  const ActionCase& c = GetParam();
  GetGameOptions().cameraMode = 7;
  GetGameOptions().strategicCamera = true;
  LoadAndStart(std::string("event { ") + c.actions + " }\n");
  const GameStateStruct& game = GetGameState();
  EXPECT_EQ(game.inputLock, c.mouseLock);
  EXPECT_EQ(game.inputLockMask, c.mouseMask);
  EXPECT_EQ(GetGameFlags().commandRestriction, c.buttonLock);
  EXPECT_EQ(GetGameLists().allowedCommands, c.allowed);
  EXPECT_EQ(GetGameOptions().cameraMode, c.cameraMode);
  EXPECT_EQ(GetGameOptions().strategicCamera, c.strategic);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, EventActionTest,
    ::testing::Values(ActionCase{"deactivate_mouse; activate_mbutton 1;", true, 14, false, {}, 7, true},
                      ActionCase{"deactivate_mouse; activate_mouse;", false, 0, false, {}, 7, true},
                      ActionCase{"deactivate_buttons; activate_button 0x7; activate_button 0x0;", false, 0, false, {},
                                 7, true},
                      ActionCase{"deactivate_buttons; activate_button 0x7;", false, 0, true, {7}, 7, true},
                      ActionCase{"camera_controls 3;", false, 0, false, {}, 1, true},
                      ActionCase{"camera_controls 12;", false, 0, false, {}, 7, false}));

TEST_F(MissionEventsTest, GoalReachedWinsWhenEveryGoalIsDone) {
  LoadAndStart("event { goal_reached 0; }\n");
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionWon);
  GetGameState().appMode = AppMode::Mission;
  GetGoalList().Add("g1");
  GetGoalList().Add("g2");
  GetGoalList().Add("g3");
  GetGoalList().SetDone(0, 1);
  GetGoalList().SetDone(2, 1);
  LoadAndStart("event { goal_reached 5; } event { goal_reached 1; }\n");
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionWon);
}

TEST_F(MissionEventsTest, ATextBoxBeginningWithADashOrEmptyHidesIt) {
  MissionEventList& events = GetMissionEvents();
  LoadAndStart("event { display_text_box \"Hello\"; }\n");
  EXPECT_TRUE(events.TextShown());
  EXPECT_EQ(events.Text(), "Hello");
  events.SetTextBox("-hidden");
  EXPECT_FALSE(events.TextShown());
  events.SetTextBox("shown");
  events.SetTextBox("");
  EXPECT_FALSE(events.TextShown());
}

TEST_F(MissionEventsTest, DestroyAndCreateTakeOnlyPlayersOfTheTable) {
  Entity* tank = Unit("nashorn", 1);
  tank->state->SetEventName("t");
  tank->state->health = 10;
  LoadAndStart("event { destroy_object 0xd \"t\"; destroy_object 0xffffffff \"t\"; create_object \"nashorn\" 13 0 0; }\n");
  EXPECT_FALSE(tank->IsBeingDestroyed());
  EXPECT_NE(log_.Read("log.log").find("destroy_object for player 13 skipped"), std::string::npos);
}

}  // namespace
}  // namespace kvz
