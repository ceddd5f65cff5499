// The mission's scripted events: each waits for its activation conditions, then for its start
// conditions, and then runs its actions once and announces its end. The game reports what
// happens through the hooks of MissionEventList; the events file, the saved flags and the
// mission text box live here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/string_list.h"

namespace kvz {

class Entity;
struct DefNode;
class UnitTemplate;

enum EventConditionKind : int32_t {
  kCondProbability = 0,
  kCondObjectsDestroyed = 1,
  kCondObjectsCreated = 2,
  kCondObjectVisible = 3,
  kCondTurn = 4,
  kCondScenarioText = 5,
  kCondUnitsInSquare = 6,
  kCondUnitWounded = 7,
  kCondUnitUpgraded = 8,
  kCondUnitDestroyed = 9,
  kCondCameraForward = 10,
  kCondCameraBack = 11,
  kCondCameraLeft = 12,
  kCondCameraRight = 13,
  kCondCameraUp = 14,
  kCondCameraDown = 15,
  kCondCameraYawLeft = 16,
  kCondCameraYawRight = 17,
  kCondCameraPitchUp = 18,
  kCondCameraPitchDown = 19,
  kCondButtonPressed = 20,
  kCondUnitAction = 21,
  kCondResearchTask = 22,
  kCondObjectSelected = 23,
  kCondEventEnded = 24,
  kCondEnterPressed = 25,
  kCondSpacePressed = 26,
  kCondObjectDeselected = 27,
};

enum EventActionKind : int32_t {
  kActPlayAnim = 0,
  kActPlaySound = 1,
  kActBindScript = 2,
  kActChangePlayer = 3,
  kActSpecialAI = 4,
  kActCreateObject = 5,
  kActDeactivateButtons = 6,
  kActDeactivateMouse = 7,
  kActActivateButton = 8,
  kActActivateMouse = 9,
  kActHighlightButton = 10,
  kActHighlightObject = 11,
  kActDisplayTextBox = 12,
  kActCenterObject = 13,
  kActSelectObject = 14,
  kActDeselectObject = 15,
  kActFinishResearch = 16,
  kActGoalReached = 17,
  kActMissionLost = 18,
  kActTerrainChange = 19,
  kActLoadGoals = 20,
  kActRemoveThq = 21,
  kActMoveWUnits = 22,
  kActLoadUnits = 23,
  kActActivateMbutton = 24,
  kActTurnOffHighlight = 25,
  kActMarkEventDone = 26,
  kActDestroyObject = 27,
  kActCameraControls = 28,
};

// Flags word of an event.
constexpr uint32_t kEventActivated = 0x1;
constexpr uint32_t kEventDone = 0x2;
constexpr uint32_t kEventEndPending = 0x4;

// The one record of a condition and of an action.
struct EventRecord {
  int32_t met = 0;
  StringList names;
  float numbers[8] = {};
  int32_t words[8] = {};
  int32_t kind = 0;

  // names[0], or null without names.
  const char* Name() const { return names.GetCount() > 0 ? names[0].c_str() : nullptr; }
};
using EventCondition = EventRecord;
using EventAction = EventRecord;

// What a conversion of a file command gives: the kind (-1 for a keyword that adds nothing) and
// the record's contents.
struct ConvertedRecord {
  int32_t kind = -1;
  std::vector<std::string> names;
  float numbers[8] = {};
  int32_t words[8] = {};
};

ConvertedRecord ConvertEventCondition(const DefNode& command);
ConvertedRecord ConvertEventAction(const DefNode& command);

class MissionEvent {
 public:
  virtual ~MissionEvent() = default;

  void SetName(const char* text);
  void SetFlags(uint32_t word) { flags = word; }
  int32_t AddActivationCondition(const ConvertedRecord& record, uint32_t newFlags);
  int32_t AddStartCondition(const ConvertedRecord& record, uint32_t newFlags);
  int32_t AddAction(const ConvertedRecord& record);
  EventCondition* GetStartCondition(int32_t index) const;
  EventCondition* GetActivationCondition(int32_t index) const;
  // Null when the event has no name.
  const char* Name() const { return name_.empty() ? nullptr : name_.c_str(); }

  void Fire();
  void ExecuteAction(EventAction& action);

  uint32_t flags = 0;
  std::vector<std::unique_ptr<EventCondition>> activation;
  std::vector<std::unique_ptr<EventCondition>> start;
  std::vector<std::unique_ptr<EventAction>> actions;

 private:
  std::string name_;
};

class MissionEventList {
 public:
  virtual ~MissionEventList();

  MissionEvent* AddEvent();
  void Clear();
  MissionEvent* GetEvent(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(events_.size()); }

  // The hooks' switch (off while a mission loads).
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_ != 0; }

  void Start();
  void NotifyEnded();
  void MarkEventDone(const char* name);

  // The mission text box.
  void SetTextBox(const char* text);
  void DrawTextBox();
  // The box's bottom edge on the screen while it is shown (font slot 3 selected at scale 1 to
  // measure it), else 0: what is drawn at the top left keeps clear of it.
  float TextBoxBottom() const;
  bool TextShown() const { return textShown_ != 0; }
  const std::string& Text() const { return text_; }

  // The hooks.
  void OnObjectCreated(Entity* entity);
  void OnObjectDestroyed(Entity* entity);
  void OnObjectVisible(Entity* entity);
  void OnTurn(int32_t turn);
  void OnEventEnded(const char* name);
  void OnUnitMoved(Entity* entity);
  void OnUnitWounded(Entity* entity);
  void OnUnitUpgraded(Entity* entity);
  void OnCameraForward();
  void OnCameraBack();
  void OnCameraLeft();
  void OnCameraRight();
  void OnCameraUp();
  void OnCameraDown();
  void OnCameraYawLeft();
  void OnCameraYawRight();
  void OnCameraPitchUp();
  void OnCameraPitchDown();
  void OnButtonPressed(int32_t id);
  void OnUnitAction(int32_t id, Entity* entity);
  void OnResearchFinished(const UnitTemplate* technology);
  void OnObjectSelected(Entity* entity);
  void OnObjectDeselected(Entity* entity);
  void OnEnterPressed();
  void OnSpacePressed();

  bool AnyCameraConditionOpen() const;
  bool CameraConditionsOpen() const { return cameraOpen_ != 0; }

  // How deep hooks raised by actions may nest (an action's hook fires an event whose action
  // raises the next): far deeper than any mission chains its events, shallow enough that the
  // machine stack holds it with room to spare. A hook raised deeper is refused and logged.
  static constexpr int32_t kMaxHookNesting = 128;
  // The hooks refused for nesting too deep since the mission's events started.
  int32_t RefusedHooks() const { return refusedHooks_; }
  // Forgets what the walks learnt of the events' phases, after their flags were set from outside
  // the hooks (a saved state read back).
  void ForgetWalkHints();
  // The event whose actions run, or null.
  const MissionEvent* FiringEvent() const { return GetEvent(firing_); }

  // Around the load of a load_units action: a walk of the events (Start, or a hook's) runs the
  // players' sight pass the load calls for once, when the walk is done with loading (see
  // mission_events.cpp); elsewhere it runs at the load's end.
  void BeginUnitLoad();
  void EndUnitLoad();
  // Runs the sight pass a load left waiting, if any.
  void SettleSight();

  // Told as each action runs (tools print it): event index, action index, kind.
  class ActionWatcher {
   public:
    virtual ~ActionWatcher() = default;
    virtual void ActionRuns(int32_t event, int32_t action, int32_t kind) = 0;
  };
  // Null: nothing watches.
  ActionWatcher* actionWatcher = nullptr;

  // What one hook reports (mission_events.cpp).
  struct HookArgs;

 private:
  bool Acting() const;
  // Examines the events from `first` on that Start has reached.
  void Walk(const HookArgs& args, size_t first = 0);
  void FireAt(size_t index);
  // One end announced to the events' event_ended conditions.
  void AnnounceEnd(const char* name);
  void RefuseNestedHook();
  // The first event Start has reached that is not done (all reached: their count).
  size_t FirstOpenEvent();
  // The end of Start or of a hook's walk: the outermost one settles the sight.
  void EndWalk();
  void CameraHook(int32_t kind);
  void SimpleHook(int32_t kind, Entity* entity);

  uint8_t enabled_ = 0;
  // Start has run since the hooks were last switched off.
  bool started_ = false;
  std::string text_;
  uint8_t textShown_ = 0;
  std::vector<std::unique_ptr<MissionEvent>> events_;
  uint8_t cameraOpen_ = 0;
  int32_t firing_ = -1;  // index of the event whose actions run, for the trace
  int32_t firingAction_ = -1;
  // While Start runs: how many events it has reached (reset and perhaps fired); else all.
  size_t reached_ = SIZE_MAX;
  // Ends announced while Start ran, with the number of events it had reached then: the events
  // after those hear them once Start has reset them.
  std::vector<std::pair<std::string, size_t>> startEnds_;
  // What the walks learnt, so that a hook costs little once most events are done: skip_[i] > i
  // for a done event i says the events after it up to skip_[i] are done as well, and no end is
  // pending before pendingFrom_. Only the hooks, Fire and Start change the phases otherwise.
  std::vector<uint32_t> skip_;
  size_t pendingFrom_ = 0;
  int32_t nesting_ = 0;  // hooks walking the events, one inside the other
  int32_t refusedHooks_ = 0;
  int32_t walks_ = 0;       // Start and the hooks' walks running, one inside the other
  int32_t unitLoads_ = 0;   // load_units loads running, one inside the other
  bool sightPending_ = false;  // a load's sight pass waits for the walk
  friend class MissionEvent;
};

MissionEventList& GetMissionEvents();

// Object tags of conditions and actions.
bool MatchObjectTag(const char* tag, Entity* entity, bool livingOnly);
bool MatchEventObject(const char* tag, Entity* entity, bool livingOnly);
Entity* FindEventObject(const char* tag, int32_t player);
bool TestObjectsInSquare(int32_t player, const char* tag, int32_t count, float xFrom, float xTo, float zUpper,
                         float zLower);

// The events file of a folder: 0, or -1 without one.
int LoadEvents(std::string_view folder);
// event_flags.def (and the objects_created counts in event_counts.def beside it).
int SaveEventsFlags(std::string_view folder);
int LoadEventsFlags(std::string_view folder);

}  // namespace kvz
