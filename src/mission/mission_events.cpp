// The mission events: the records, the events file, the saved flags, the phases and the hooks;
// see mission_events.h. The actions and the text box are in event_actions.cpp.
#include "mission/mission_events.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "mission/mission_files.h"
#include "platform/sys.h"

namespace kvz {
namespace {

namespace ev = defkw::event;
namespace res = defkw::mission_resource;

constexpr uint32_t KindBit(int32_t kind) { return kind >= 0 && kind < 32 ? 1u << kind : 0u; }

constexpr uint32_t kCameraKinds = 0xFFCu << 8;  // kinds 10..19

bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && platform::EqualsI(a, b); }

bool CodeIn(int32_t code, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes) {
    if (c == code) return true;
  }
  return false;
}

// ---------------------------------------------------------------- conversion

float NumberParam(const DefNode& node, int32_t i) { return node.Param(i).AsFloat(); }

int32_t TruncParam(const DefNode& node, int32_t i) { return TruncToInt(node.Param(i).AsFloat()); }

void NamesFrom(const DefNode& node, int32_t first, int32_t count, ConvertedRecord& r) {
  for (int32_t i = first; i < first + count && i < node.paramCount; ++i) r.names.emplace_back(node.Param(i).CStr());
}

}  // namespace

ConvertedRecord ConvertEventCondition(const DefNode& node) {
  ConvertedRecord r;
  switch (node.KeywordIndex()) {
    case ev::kProbability:
      r.kind = kCondProbability;
      r.numbers[0] = NumberParam(node, 0);
      break;
    case ev::kObjectsDestroyed:
    case ev::kObjectsCreated:
      r.kind = node.KeywordIndex() == ev::kObjectsDestroyed ? kCondObjectsDestroyed : kCondObjectsCreated;
      r.numbers[0] = NumberParam(node, 0);
      NamesFrom(node, 1, 1, r);
      r.numbers[1] = NumberParam(node, 2);
      break;
    case ev::kTurn: {
      r.kind = kCondTurn;
      const char* comparison = node.Param(0).CStr();
      if (platform::EqualsI(comparison, "Less or equal")) {
        r.numbers[0] = 0.0f;
      } else if (platform::EqualsI(comparison, "Greater or equal")) {
        r.numbers[0] = 1.0f;
      } else {
        // Neither comparison: a condition that never holds.
        LogGeneral("LoadEvents: turn condition with unknown comparison \"%s\" never holds\n", comparison);
        r.numbers[0] = 2.0f;
      }
      r.numbers[1] = NumberParam(node, 1);
      break;
    }
    case ev::kUnitsInSquare:
      r.kind = kCondUnitsInSquare;
      NamesFrom(node, 0, 1, r);
      for (int32_t i = 0; i < 6; ++i) r.numbers[i] = NumberParam(node, i + 1);
      break;
    case ev::kButtonPressed:
      r.kind = kCondButtonPressed;
      r.words[0] = node.Param(0).AsInt();
      break;
    case ev::kUnitAction:
      r.kind = kCondUnitAction;
      NamesFrom(node, 0, 1, r);
      r.words[0] = node.Param(1).AsInt();
      break;
    case ev::kObjectVisible: r.kind = kCondObjectVisible; NamesFrom(node, 0, 1, r); break;
    case ev::kScenarioText: r.kind = kCondScenarioText; NamesFrom(node, 0, 1, r); break;
    case ev::kUnitWounded: r.kind = kCondUnitWounded; NamesFrom(node, 0, 1, r); break;
    case ev::kUnitDestroyed: r.kind = kCondUnitDestroyed; NamesFrom(node, 0, 1, r); break;
    case ev::kUnitUpgraded: r.kind = kCondUnitUpgraded; NamesFrom(node, 0, 1, r); break;
    case ev::kResearchTask: r.kind = kCondResearchTask; NamesFrom(node, 0, 1, r); break;
    case ev::kObjectSelected: r.kind = kCondObjectSelected; NamesFrom(node, 0, 1, r); break;
    case ev::kEventEnded: r.kind = kCondEventEnded; NamesFrom(node, 0, 1, r); break;
    case ev::kObjectDeselected: r.kind = kCondObjectDeselected; NamesFrom(node, 0, 1, r); break;
    case ev::kCameraFoward: r.kind = kCondCameraForward; break;
    case ev::kCameraBack: r.kind = kCondCameraBack; break;
    case ev::kCameraLeft: r.kind = kCondCameraLeft; break;
    case ev::kCameraRight: r.kind = kCondCameraRight; break;
    case ev::kCameraUp: r.kind = kCondCameraUp; break;
    case ev::kCameraDown: r.kind = kCondCameraDown; break;
    case ev::kCameraYawLeft: r.kind = kCondCameraYawLeft; break;
    case ev::kCameraYawRight: r.kind = kCondCameraYawRight; break;
    case ev::kCameraPitchUp: r.kind = kCondCameraPitchUp; break;
    case ev::kCameraPitchDown: r.kind = kCondCameraPitchDown; break;
    case ev::kEnterPressed: r.kind = kCondEnterPressed; break;
    case ev::kSpacePressed: r.kind = kCondSpacePressed; break;
    default: return r;  // defined, not_defined, at_least_one, resource_accumulated, time
  }
  return r;
}

ConvertedRecord ConvertEventAction(const DefNode& node) {
  ConvertedRecord r;
  switch (node.KeywordIndex()) {
    case ev::kPlayAnim: r.kind = kActPlayAnim; NamesFrom(node, 0, 1, r); break;
    case ev::kPlaySound: r.kind = kActPlaySound; NamesFrom(node, 0, 1, r); break;
    case ev::kBindScript: r.kind = kActBindScript; NamesFrom(node, 0, 2, r); break;
    case ev::kChangePlayer: r.kind = kActChangePlayer; NamesFrom(node, 0, 1, r); break;
    case ev::kSpecialAI: r.kind = kActSpecialAI; NamesFrom(node, 0, 2, r); break;
    case ev::kCreateObject:
      r.kind = kActCreateObject;
      NamesFrom(node, 0, 1, r);
      for (int32_t i = 0; i < 3; ++i) r.numbers[i] = NumberParam(node, i + 1);
      break;
    case ev::kDeactivateButtons: r.kind = kActDeactivateButtons; break;
    case ev::kDeactivateMouse: r.kind = kActDeactivateMouse; break;
    case ev::kActivateButton: r.kind = kActActivateButton; r.words[0] = node.Param(0).AsInt(); break;
    case ev::kActivateMouse: r.kind = kActActivateMouse; break;
    case ev::kHighlightButton: r.kind = kActHighlightButton; r.words[0] = node.Param(0).AsInt(); break;
    case ev::kHighlightObject: r.kind = kActHighlightObject; NamesFrom(node, 0, 1, r); break;
    case ev::kDisplayTextBox: r.kind = kActDisplayTextBox; NamesFrom(node, 0, 1, r); break;
    case ev::kCenterObject: r.kind = kActCenterObject; NamesFrom(node, 0, 1, r); break;
    case ev::kSelectObject: r.kind = kActSelectObject; NamesFrom(node, 0, 1, r); break;
    case ev::kDeselectObject: r.kind = kActDeselectObject; NamesFrom(node, 0, 1, r); break;
    case ev::kFinishResearch: r.kind = kActFinishResearch; break;
    case ev::kGoalReached: r.kind = kActGoalReached; r.words[0] = TruncParam(node, 0); break;
    case ev::kMissionLost: r.kind = kActMissionLost; break;
    case ev::kTerrainChange: r.kind = kActTerrainChange; NamesFrom(node, 0, 1, r); break;
    case ev::kMoveWUnits: r.kind = kActMoveWUnits; r.numbers[0] = NumberParam(node, 0); break;
    case ev::kRemoveThq: r.kind = kActRemoveThq; NamesFrom(node, 0, 1, r); break;
    case ev::kLoadGoals: r.kind = kActLoadGoals; NamesFrom(node, 0, 1, r); break;
    case ev::kLoadUnits:
      r.kind = kActLoadUnits;
      r.words[0] = TruncParam(node, 0);
      NamesFrom(node, 1, 1, r);
      break;
    case ev::kTurnOffHighlight: r.kind = kActTurnOffHighlight; break;
    case ev::kActivateMbutton: r.kind = kActActivateMbutton; r.words[0] = TruncParam(node, 0); break;
    case ev::kMarkEventDone: r.kind = kActMarkEventDone; NamesFrom(node, 0, 1, r); break;
    case ev::kDestroyObject:
      r.kind = kActDestroyObject;
      r.words[0] = node.Param(0).AsInt();
      NamesFrom(node, 1, 1, r);
      break;
    case ev::kCameraControls: r.kind = kActCameraControls; r.words[0] = TruncParam(node, 0); break;
    default: break;  // set_strings, water_level and what is no action
  }
  return r;
}

// ---------------------------------------------------------------- MissionEvent

namespace {

std::unique_ptr<EventRecord> MakeRecord(const ConvertedRecord& from) {
  auto r = std::make_unique<EventRecord>();
  for (const std::string& name : from.names) r->names.Add(name);
  std::memcpy(r->numbers, from.numbers, sizeof(r->numbers));
  std::memcpy(r->words, from.words, sizeof(r->words));
  r->kind = from.kind;
  return r;
}

template <class List>
EventCondition* At(const List& list, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace

void MissionEvent::SetName(const char* text) { name_ = text != nullptr ? text : ""; }

int32_t MissionEvent::AddActivationCondition(const ConvertedRecord& record, uint32_t newFlags) {
  activation.push_back(MakeRecord(record));
  flags = newFlags;
  return static_cast<int32_t>(activation.size()) - 1;
}

int32_t MissionEvent::AddStartCondition(const ConvertedRecord& record, uint32_t newFlags) {
  start.push_back(MakeRecord(record));
  flags = newFlags;
  return static_cast<int32_t>(start.size()) - 1;
}

int32_t MissionEvent::AddAction(const ConvertedRecord& record) {
  actions.push_back(MakeRecord(record));
  return static_cast<int32_t>(actions.size()) - 1;
}

EventCondition* MissionEvent::GetStartCondition(int32_t index) const { return At(start, index); }
EventCondition* MissionEvent::GetActivationCondition(int32_t index) const { return At(activation, index); }

void MissionEvent::Fire() {
  if ((flags & kEventActivated) == 0 && !start.empty()) {
    flags |= kEventActivated;
    return;
  }
  flags |= kEventActivated | kEventDone;
  MissionEventList& list = GetMissionEvents();
  // Actions may create or destroy entities; the records stay, as nothing removes actions.
  for (size_t i = 0; i < actions.size(); ++i) {
    list.firingAction_ = static_cast<int32_t>(i);
    if (list.actionWatcher != nullptr) list.actionWatcher->ActionRuns(list.firing_, static_cast<int32_t>(i), actions[i]->kind);
    // Any other action may read what the players see, or change the world after the last load:
    // the sight a load_units left waiting is brought up to date first.
    if (actions[i]->kind != kActLoadUnits) list.SettleSight();
    ExecuteAction(*actions[i]);
  }
  flags |= kEventEndPending;
}

// ---------------------------------------------------------------- tags

bool MatchObjectTag(const char* tag, Entity* entity, bool livingOnly) {
  if (tag == nullptr || entity == nullptr) return false;
  if (livingOnly && entity->IsBeingDestroyed()) return false;
  if (tag[0] != '#') return SameName(entity->state->GetEventName(), tag) || platform::EqualsI(entity->TemplateName(), tag);
  const char* word = tag + 1;
  const int32_t code = entity->TypeCode();
  if (platform::EqualsI(word, "anyunit")) {
    return entity->Category() == kCategoryUnit && code != kTypeCreator && code != kTypeRocket;
  }
  if (platform::EqualsI(word, "any")) return true;
  if (platform::EqualsI(word, "infantry")) return CodeIn(code, {7, 8, 14, 15, 18, 19, 22, 24, 44});
  if (platform::EqualsI(word, "ground")) {
    const int32_t type = entity->UnitTypeOf();
    return type == kLightGroundUnit || type == kHeavyGroundUnit;
  }
  if (platform::EqualsI(word, "tank")) return CodeIn(code, {26, 33, 40});
  if (platform::EqualsI(word, "armored")) return CodeIn(code, {3, 5, 6, 11, 26, 30, 31, 33, 35, 38, 39, 40});
  return false;
}

bool MatchEventObject(const char* tag, Entity* entity, bool livingOnly) {
  if (tag == nullptr || entity == nullptr) return false;
  if (SameName(entity->state->GetEventName(), tag)) return true;
  return MatchObjectTag(tag, entity, livingOnly);
}

Entity* FindEventObject(const char* tag, int32_t player) {
  PlayerRecord* record = GetGameState().Player(player);
  if (record == nullptr) return nullptr;
  for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
    if (MatchEventObject(tag, e, true)) return e;
  }
  return nullptr;
}

bool TestObjectsInSquare(int32_t player, const char* tag, int32_t count, float xFrom, float xTo, float zUpper,
                         float zLower) {
  PlayerRecord* record = GetGameState().Player(player);
  int32_t inside = 0;
  if (record != nullptr) {
    for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
      const float x = e->state->floatPosition[0];
      const float z = e->state->floatPosition[2];
      if (!(x >= xFrom && x <= xTo && z >= zLower && z <= zUpper) || !MatchObjectTag(tag, e, true)) continue;
      ++inside;
      if (count > 0 && inside >= count) return true;
      if (count <= 0 && inside > -count) return false;
    }
  }
  return count <= 0;
}

// ---------------------------------------------------------------- the list

struct MissionEventList::HookArgs {
  uint32_t kinds = 0;  // bit per kind the hook examines
  Entity* entity = nullptr;
  int32_t id = 0;
  int32_t turn = 0;
  const char* name = nullptr;
  const UnitTemplate* technology = nullptr;
};

namespace {

using HookArgs = MissionEventList::HookArgs;

bool TurnHolds(const EventCondition& c, int32_t turn) {
  const float t = static_cast<float>(turn);
  if (c.numbers[0] == 0.0f) return t <= c.numbers[1];
  if (c.numbers[0] == 1.0f) return t >= c.numbers[1];
  return false;
}

// Whether the hook's happening fulfils an unmet condition of a kind it examines.
bool TestCondition(EventCondition& c, const HookArgs& a) {
  Entity* e = a.entity;
  switch (c.kind) {
    case kCondObjectsDestroyed:
      return e != nullptr && static_cast<float>(e->Owner()) == c.numbers[0] && MatchEventObject(c.Name(), e, false);
    case kCondObjectsCreated:
      if (e == nullptr || static_cast<float>(e->Owner()) != c.numbers[0] || !MatchObjectTag(c.Name(), e, true)) {
        return false;
      }
      c.numbers[1] -= 1.0f;
      return c.numbers[1] == 0.0f;
    case kCondObjectVisible:
      return MatchEventObject(c.Name(), e, false);
    case kCondUnitsInSquare:
      return TestObjectsInSquare(TruncToInt(c.numbers[0]), c.Name(), TruncToInt(c.numbers[1]), c.numbers[2],
                                 c.numbers[3], c.numbers[4], c.numbers[5]);
    case kCondUnitWounded:
    case kCondUnitUpgraded:
    case kCondObjectSelected:
    case kCondObjectDeselected:
      return MatchEventObject(c.Name(), e, true);
    case kCondUnitDestroyed:
      return e != nullptr && SameName(e->state->GetEventName(), c.Name());
    case kCondButtonPressed:
      return c.words[0] == a.id;
    case kCondUnitAction:
      return c.words[0] == a.id && MatchObjectTag(c.Name(), e, true);
    case kCondResearchTask:
      return a.technology != nullptr && SameName(c.Name(), a.technology->name.c_str());
    case kCondEventEnded:
      return SameName(a.name, c.Name());
    default:
      // Camera moves and keys: the hook of that kind was called.
      return (KindBit(c.kind) & (kCameraKinds | KindBit(kCondEnterPressed) | KindBit(kCondSpacePressed))) != 0;
  }
}

}  // namespace

MissionEventList::~MissionEventList() = default;

MissionEventList& GetMissionEvents() {
  static MissionEventList list;
  return list;
}

MissionEvent* MissionEventList::AddEvent() {
  events_.push_back(std::make_unique<MissionEvent>());
  skip_.resize(events_.size(), static_cast<uint32_t>(events_.size()));
  return events_.back().get();
}

void MissionEventList::ForgetWalkHints() {
  skip_.resize(events_.size());
  for (size_t i = 0; i < skip_.size(); ++i) skip_[i] = static_cast<uint32_t>(i + 1);
  pendingFrom_ = 0;
}

void MissionEventList::Clear() {
  events_.clear();
  ForgetWalkHints();
  cameraOpen_ = 1;
  text_.clear();
  textShown_ = 0;
}

MissionEvent* MissionEventList::GetEvent(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < events_.size() ? events_[static_cast<size_t>(index)].get()
                                                                   : nullptr;
}

void MissionEventList::SetEnabled(bool on) {
  enabled_ = on ? 1 : 0;
  // A mission load switches the hooks off: the next mission's events wait for its first frame.
  if (!on) started_ = false;
}

// A new mission's hooks wait for its first frame's Start, which evaluates every event itself:
// acting on a hook raised before it (the first turn start's) would fire events twice.
bool MissionEventList::Acting() const { return enabled_ != 0 && (started_ || GetGameState().firstFrameDone); }

void MissionEventList::FireAt(size_t index) {
  const int32_t saved = firing_;
  const int32_t savedAction = firingAction_;
  firing_ = static_cast<int32_t>(index);
  events_[index]->Fire();
  if ((events_[index]->flags & kEventEndPending) != 0) pendingFrom_ = std::min(pendingFrom_, index);
  firing_ = saved;
  firingAction_ = savedAction;
}

void MissionEventList::RefuseNestedHook() {
  constexpr int32_t kLoggedRefusals = 8;
  if (++refusedHooks_ > kLoggedRefusals) return;
  const MissionEvent* event = GetEvent(firing_);
  const char* name = event != nullptr && event->Name() != nullptr ? event->Name() : "";
  LogGeneral(
      "MissionEvents: hook refused: event %d \"%s\" raised it in its action %d, %d hooks deep, deeper than "
      "the %d a mission's events may nest; the events it would have fulfilled wait for the next happening%s\n",
      firing_, name, firingAction_, nesting_ + 1, kMaxHookNesting,
      refusedHooks_ == kLoggedRefusals ? " (further refusals are not logged)" : "");
}

size_t MissionEventList::FirstOpenEvent() {
  if (skip_.size() != events_.size()) ForgetWalkHints();
  const size_t end = std::min(events_.size(), reached_);
  size_t i = 0;
  while (i < end && (events_[i]->flags & kEventDone) != 0) {
    // The same steps over runs of done events as Walk takes, learning them the same way.
    size_t next = skip_[i];
    while (next < end && (events_[next]->flags & kEventDone) != 0) next = skip_[next];
    next = std::min(next, end);
    skip_[i] = static_cast<uint32_t>(next);
    i = next;
  }
  return i;
}

// Why a load_units may leave its sight pass waiting. The pass (PlayerVisibility::RecomputeLocal)
// resets the masks of every entity of the local player, its allies, their enemies and the neutral
// player, clears the sighting lists of every observer among them and fills both again from the
// entities where they stand; it draws no random numbers and logs nothing. What an earlier pass
// left is overwritten whole by a later one, but for two things that do not depend on it: the
// jammed bits of the always-visible entities (never reset, only added to; a jammer's friends in
// range only grow while units are added) and the clearing of the computer players' "marked"
// records (nothing sets that mark). So of passes run one after the other with only loads between
// them, only the last one counts, as long as nothing reads the masks or lists in between. Each
// load_units of one walk (Start, or a hook raised outside the events) therefore only notes that
// the pass is due, and it runs once: before any action other than a load_units, before a load
// during which a hook could fire an event (one the walks have reached and not done: its actions
// would read the state the earlier pass left), and when the outermost walk ends, always with the
// world as the last load left it. Loads nested in a load, and loads outside a walk, pass at once.
// (A pass after each load, each over every unit loaded so far, made 20,000 load_units events of
// one tank take 40 s of CPU.)
void MissionEventList::BeginUnitLoad() {
  if (sightPending_ && (unitLoads_ > 0 || FirstOpenEvent() < std::min(events_.size(), reached_))) SettleSight();
  ++unitLoads_;
}

void MissionEventList::EndUnitLoad() {
  --unitLoads_;
  if (walks_ > 0 && unitLoads_ == 0) {
    sightPending_ = true;
    return;
  }
  GetPlayerVisibility().RecomputeLocal();
}

void MissionEventList::SettleSight() {
  if (!sightPending_) return;
  sightPending_ = false;
  GetPlayerVisibility().RecomputeLocal();
}

void MissionEventList::EndWalk() {
  if (--walks_ == 0) SettleSight();
}

void MissionEventList::Walk(const HookArgs& a, size_t first) {
  // Hooks nest: an action's creation raises a hook that fires the next event, whose action
  // raises the next hook. A chain as long as an events file may be would overflow the machine
  // stack, so the nesting is bounded here and a hook deeper than the bound is refused; below it,
  // every hook still runs at once, inside the action that raised it, so the order of the actions
  // and the ids of the entities they create stay the same.
  if (nesting_ >= kMaxHookNesting) {
    RefuseNestedHook();
    return;
  }
  ++nesting_;
  ++walks_;
  // While Start runs, the events it has not reached yet are not examined: Start resets and fires
  // them itself when it reaches them, in list order. Were they examined, an event without
  // conditions would fire inside the hook raised by the event before it, then again when Start
  // reached it, and every such event would nest one hook deeper than the one before.
  if (skip_.size() != events_.size()) ForgetWalkHints();
  for (size_t i = first; i < events_.size() && i < reached_; ++i) {
    MissionEvent* event = events_[i].get();
    if ((event->flags & kEventDone) != 0) {
      // Past the done events that follow it, in one step the next time.
      size_t next = skip_[i];
      while (next < events_.size() && next < reached_ && (events_[next]->flags & kEventDone) != 0) next = skip_[next];
      next = std::min({next, events_.size(), reached_});
      skip_[i] = static_cast<uint32_t>(next);
      i = next - 1;
      continue;
    }
    auto& list = (event->flags & kEventActivated) != 0 ? event->start : event->activation;
    bool complete = true;
    for (const std::unique_ptr<EventCondition>& c : list) {
      const uint32_t bit = KindBit(c->kind);
      if (c->kind == kCondTurn && (a.kinds & bit) != 0) {
        // Turn conditions follow the turn, met or not.
        const bool holds = TurnHolds(*c, a.turn);
        c->met = holds ? 1 : 0;
        complete = complete && holds;
        continue;
      }
      if (c->met != 0) continue;
      if ((a.kinds & bit) != 0 && TestCondition(*c, a)) {
        c->met = 1;
        continue;
      }
      complete = false;
    }
    if (complete) FireAt(i);
  }
  --nesting_;
  EndWalk();
}

void MissionEventList::Start() {
  SetTextBox(nullptr);
  started_ = true;
  ++walks_;
  ForgetWalkHints();
  refusedHooks_ = 0;
  startEnds_.clear();
  // The events after the last one that waits for an end need not hear the ends replayed below.
  size_t listeners = 0;
  for (size_t i = 0; i < events_.size(); ++i) {
    for (const auto* list : {&events_[i]->activation, &events_[i]->start}) {
      for (const auto& c : *list) {
        if (c->kind == kCondEventEnded) listeners = i + 1;
      }
    }
  }
  for (size_t i = 0; i < events_.size(); ++i) {
    reached_ = i + 1;
    MissionEvent* event = events_[i].get();
    event->flags = event->activation.empty() ? kEventActivated : 0;
    for (auto& c : event->activation) c->met = 0;
    for (auto& c : event->start) c->met = 0;
    if ((event->flags & kEventActivated) != 0 && event->start.empty()) FireAt(i);
  }
  reached_ = SIZE_MAX;
  // An end announced by a hook inside the loop reached only the events Start had reset by then;
  // those after them hear it now, as they would have from the announcement that ends Start.
  std::vector<std::pair<std::string, size_t>> ends;
  ends.swap(startEnds_);
  for (const auto& [name, from] : ends) {
    if (from >= listeners || !Acting()) continue;
    HookArgs a;
    a.kinds = KindBit(kCondEventEnded);
    a.name = name.c_str();
    Walk(a, from);
  }
  NotifyEnded();
  EndWalk();
}

void MissionEventList::AnnounceEnd(const char* name) {
  if (!Acting()) return;
  // (An end without a name meets no condition.)
  if (reached_ < events_.size() && name != nullptr) startEnds_.emplace_back(name, reached_);
  HookArgs a;
  a.kinds = KindBit(kCondEventEnded);
  a.name = name;
  Walk(a);
}

void MissionEventList::NotifyEnded() {
  // Each end is announced, then the list is looked through again from its first event, as a
  // notification raised by every announcement would do; a loop rather than that nesting, so a
  // chain of event_ended conditions as long as the list costs no stack.
  for (;;) {
    // (Those Start has not reached yet have no end to announce: it resets them.)
    const size_t end = std::min(events_.size(), reached_);
    size_t i = std::min(pendingFrom_, end);
    while (i < end && (events_[i]->flags & kEventEndPending) == 0) ++i;
    pendingFrom_ = i;
    if (i == end) return;
    events_[i]->flags &= ~kEventEndPending;
    AnnounceEnd(events_[i]->Name());
  }
}

void MissionEventList::MarkEventDone(const char* name) {
  if (name == nullptr) return;
  for (auto& event : events_) {
    if (SameName(event->Name(), name)) event->flags = kEventActivated | kEventDone;
  }
}

bool MissionEventList::AnyCameraConditionOpen() const {
  for (const auto& event : events_) {
    for (const auto* list : {&event->activation, &event->start}) {
      for (const auto& c : *list) {
        if ((KindBit(c->kind) & kCameraKinds) != 0 && c->met == 0) return true;
      }
    }
  }
  return false;
}

void MissionEventList::SimpleHook(int32_t kind, Entity* entity) {
  if (!Acting()) return;
  HookArgs a;
  a.kinds = KindBit(kind);
  a.entity = entity;
  Walk(a);
  NotifyEnded();
}

void MissionEventList::CameraHook(int32_t kind) {
  if (!Acting() || cameraOpen_ == 0) return;
  HookArgs a;
  a.kinds = KindBit(kind);
  Walk(a);
  cameraOpen_ = AnyCameraConditionOpen() ? 1 : 0;
  NotifyEnded();
}

void MissionEventList::OnObjectCreated(Entity* entity) {
  if (!Acting()) return;
  HookArgs a;
  a.kinds = KindBit(kCondObjectsCreated) | KindBit(kCondUnitsInSquare);
  a.entity = entity;
  Walk(a);
  NotifyEnded();
}

void MissionEventList::OnObjectDestroyed(Entity* entity) {
  if (!Acting()) return;
  HookArgs a;
  a.kinds = KindBit(kCondObjectsDestroyed) | KindBit(kCondUnitsInSquare) | KindBit(kCondUnitDestroyed);
  a.entity = entity;
  Walk(a);
  // Its end notifications go out with the next hook.
}

void MissionEventList::OnObjectVisible(Entity* entity) { SimpleHook(kCondObjectVisible, entity); }
void MissionEventList::OnUnitMoved(Entity* entity) { SimpleHook(kCondUnitsInSquare, entity); }
void MissionEventList::OnUnitWounded(Entity* entity) { SimpleHook(kCondUnitWounded, entity); }
void MissionEventList::OnUnitUpgraded(Entity* entity) { SimpleHook(kCondUnitUpgraded, entity); }
void MissionEventList::OnObjectSelected(Entity* entity) { SimpleHook(kCondObjectSelected, entity); }
void MissionEventList::OnObjectDeselected(Entity* entity) { SimpleHook(kCondObjectDeselected, entity); }
void MissionEventList::OnEnterPressed() { SimpleHook(kCondEnterPressed, nullptr); }
void MissionEventList::OnSpacePressed() { SimpleHook(kCondSpacePressed, nullptr); }

void MissionEventList::OnTurn(int32_t turn) {
  if (!Acting()) return;
  HookArgs a;
  a.kinds = KindBit(kCondTurn);
  a.turn = turn;
  Walk(a);
  NotifyEnded();
}

void MissionEventList::OnEventEnded(const char* name) {
  AnnounceEnd(name);
  NotifyEnded();
}

void MissionEventList::OnButtonPressed(int32_t id) {
  if (!Acting()) return;
  HookArgs a;
  a.kinds = KindBit(kCondButtonPressed);
  a.id = id;
  Walk(a);
  NotifyEnded();
}

void MissionEventList::OnUnitAction(int32_t id, Entity* entity) {
  if (!Acting()) return;
  HookArgs a;
  a.kinds = KindBit(kCondUnitAction);
  a.id = id;
  a.entity = entity;
  Walk(a);
  NotifyEnded();
}

void MissionEventList::OnResearchFinished(const UnitTemplate* technology) {
  if (!Acting()) return;
  HookArgs a;
  a.kinds = KindBit(kCondResearchTask);
  a.technology = technology;
  Walk(a);
  NotifyEnded();
}

void MissionEventList::OnCameraForward() { CameraHook(kCondCameraForward); }
void MissionEventList::OnCameraBack() { CameraHook(kCondCameraBack); }
void MissionEventList::OnCameraLeft() { CameraHook(kCondCameraLeft); }
void MissionEventList::OnCameraRight() { CameraHook(kCondCameraRight); }
void MissionEventList::OnCameraUp() { CameraHook(kCondCameraUp); }
void MissionEventList::OnCameraDown() { CameraHook(kCondCameraDown); }
void MissionEventList::OnCameraYawLeft() { CameraHook(kCondCameraYawLeft); }
void MissionEventList::OnCameraYawRight() { CameraHook(kCondCameraYawRight); }
void MissionEventList::OnCameraPitchUp() { CameraHook(kCondCameraPitchUp); }
void MissionEventList::OnCameraPitchDown() { CameraHook(kCondCameraPitchDown); }

// ---------------------------------------------------------------- files

int LoadEvents(std::string_view folder) {
  MissionEventList& list = GetMissionEvents();
  list.Clear();
  const std::string path = FolderFile(folder, "events");
  if (FileSystem().Exists(path) == 0) return -1;
  LogGeneral("LoadEvents: %s\n", path.c_str());
  DefReader reader;
  reader.SetEventGrammar();
  if (reader.Load(path) != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", reader.GetErrorText());
    return 0;
  }
  if (reader.Validate() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", reader.GetErrorText());
    return 0;
  }
  for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
    const DefBlock* block = reader.GetBlock(b);
    if (block == nullptr || block->KeywordIndex() != ev::kBlockEvent) continue;
    MissionEvent* event = list.AddEvent();
    for (const DefNode* child : block->children) {
      if (child->IsBlock()) {
        const bool startList = child->KeywordIndex() == ev::kBlockStartConds;
        if (!startList && child->KeywordIndex() != ev::kBlockActivationConds) continue;
        for (const DefNode* command : child->AsBlock()->children) {
          if (!command->IsCommand()) continue;
          const ConvertedRecord record = ConvertEventCondition(*command);
          if (record.kind < 0) continue;
          startList ? event->AddStartCondition(record, 0) : event->AddActivationCondition(record, 0);
        }
      } else if (child->KeywordIndex() == ev::kName) {
        event->SetName(child->Param(0).CStr());
      } else if (child->KeywordIndex() == ev::kFlags) {
        event->SetFlags(child->Param(0).AsUint());
      } else {
        const ConvertedRecord record = ConvertEventAction(*child);
        if (record.kind >= 0) event->AddAction(record);
      }
    }
  }
  list.ForgetWalkHints();
  LogGeneral("LoadEvents: Done\n\n");
  return 0;
}

namespace {

// One line of a condition list: the event index, then per condition its met word (flags file)
// or its count (counts file).
void ConditionLine(DefWriter& w, int32_t keyword, uint32_t index, const std::vector<std::unique_ptr<EventCondition>>& list,
                   bool counts) {
  if (list.empty()) return;
  DefWriter& line = MissionLine(w, keyword).Hex2(index);
  for (const auto& c : list) counts ? line.Float(c->numbers[1]) : line.Hex8(static_cast<uint32_t>(c->met));
  line.End();
}

std::string EventsStateText(bool counts) {
  MissionEventList& list = GetMissionEvents();
  DefWriter w;
  w.Header();
  w.Raw("resource {\n");
  for (int32_t i = 0; i < list.Count(); ++i) {
    const MissionEvent* event = list.GetEvent(i);
    const auto index = static_cast<uint32_t>(i);
    if (!counts) MissionLine(w, res::kEventFlags).Hex2(index).Hex8(event->flags).End();
    ConditionLine(w, res::kEventActcondFlags, index, event->activation, counts);
    ConditionLine(w, res::kEventStcondFlags, index, event->start, counts);
    w.Raw("\n");
  }
  w.Raw("}\n");
  return w.Take();
}

// Applies the lines of an event_flags.def (met words) or of an event_counts.def (the remaining
// counts of objects_created conditions).
void ApplyEventsState(const DefBlock& block, bool counts) {
  MissionEventList& list = GetMissionEvents();
  list.ForgetWalkHints();
  for (const DefNode* node : block.children) {
    if (!node->IsCommand()) continue;
    const int32_t keyword = node->KeywordIndex();
    MissionEvent* event = list.GetEvent(node->Param(0).AsInt());
    if (event == nullptr) continue;
    if (keyword == res::kEventFlags && !counts) {
      event->flags = node->Param(1).AsUint();
      continue;
    }
    if (keyword != res::kEventActcondFlags && keyword != res::kEventStcondFlags) continue;
    const bool activation = keyword == res::kEventActcondFlags;
    for (int32_t j = 1; j < node->paramCount; ++j) {
      EventCondition* c = activation ? event->GetActivationCondition(j - 1) : event->GetStartCondition(j - 1);
      if (c == nullptr) continue;
      if (!counts) {
        c->met = node->Param(j).AsInt();
      } else if (c->kind == kCondObjectsCreated && std::isfinite(node->Param(j).AsFloat())) {
        c->numbers[1] = node->Param(j).AsFloat();
      }
    }
  }
}

}  // namespace

int SaveEventsFlags(std::string_view folder) {
  DefWriter flags;
  flags.Raw(EventsStateText(false));
  DefWriter counts;
  counts.Raw(EventsStateText(true));
  const bool flagsSaved = flags.Save(FolderFile(folder, "event_flags.def"));
  const bool countsSaved = counts.Save(FolderFile(folder, "event_counts.def"));
  return flagsSaved && countsSaved ? 0 : -1;
}

int LoadEventsFlags(std::string_view folder) {
  const std::string path = FolderFile(folder, "event_flags.def");
  LogGeneral("LoadEventsFlags: %s\n", path.c_str());
  DefReader reader;
  DefBlock* block = nullptr;
  ResourceRead read = ReadResourceFile(path, reader, block);
  if (read == ResourceRead::kSyntax || read == ResourceRead::kLexical) {
    LogGeneral("LoadEventsFlags: Parser exited with lexical error: %s\n", reader.GetErrorText());
  }
  if (read == ResourceRead::kOk) {
    ApplyEventsState(*block, false);
    // The remaining counts beside it; without them the events file's counts stay.
    const std::string countsPath = FolderFile(folder, "event_counts.def");
    DefReader countsReader;
    read = ReadResourceFile(countsPath, countsReader, block);
    if (read == ResourceRead::kOk) {
      ApplyEventsState(*block, true);
    } else if (read != ResourceRead::kMissing) {
      LogGeneral("LoadEventsFlags: %s not read: %s\n", countsPath.c_str(),
                 DescribeResourceRead(read, countsReader).c_str());
    }
  }
  LogGeneral("LoadEventsFlags: Done\n\n");
  return 0;
}

}  // namespace kvz
