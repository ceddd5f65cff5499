// Fuzz target of a mission's events as a new mission starts them: the input is the events file.
// It is loaded, its events started as a new game's first frame starts them (their actions
// creating and destroying tanks, loading units, marking events done), then a few happenings are
// reported through the hooks (turns, keys, buttons, a destruction). No event's action runs twice,
// no hook overflows the stack (nesting deeper than the bound is refused) and the entities made
// stay within the mission's bound.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/mission_events.h"
#include "mission/object_files.h"
#include "mission_quiet.h"
#include "platform/sys.h"
#include "scratch_file.h"
#include "support/null_services.h"
#include "ui/ui_services.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void MakeTemplates() {
  for (const char* name : {"nashorn", "tank"}) {
    kvz::UnitTemplate* t = kvz::AddTemplate(kvz::kCategoryUnit, name, std::string("data\\") + name);
    t->className = "UnitNashorn";
    t->typeCode = kvz::GetTypeCodeByClassName("UnitNashorn");
    t->loadState = kvz::kTemplateLoaded;
    t->health = 100;
  }
}

// Each action of each event runs at most once: an event is done before its actions run.
class RunOnce final : public kvz::MissionEventList::ActionWatcher {
 public:
  void ActionRuns(int32_t event, int32_t action, int32_t) override { Check(ran_.emplace(event, action).second); }

 private:
  std::set<std::pair<int32_t, int32_t>> ran_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  static const bool ready = [] {
    GetGameState().AllocatePlayerTable();
    fuzz::InstallQuietServices();
    static test::NullUi ui;
    InstallUi(&ui);
    InstallObjectFiles();
    MakeTemplates();
    return true;
  }();
  (void)ready;
  static const fuzz::ScratchFile file("kvz-fuzz-event-start", "events");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(platform::WriteFileAtomic(file.path(), text));

  MissionEventList& list = GetMissionEvents();
  list.SetEnabled(false);
  Check(LoadEvents(file.folder()) == 0);
  RunOnce once;
  list.actionWatcher = &once;
  GetGameState().firstFrameDone = true;
  list.SetEnabled(true);
  list.Start();
  for (int32_t turn = 1; turn <= 3; ++turn) {
    list.OnObjectDestroyed(nullptr);
    list.OnTurn(turn);
  }
  if (PlayerRecord* record = GetGameState().Player(1); record != nullptr && record->entityList != nullptr) {
    list.OnObjectDestroyed(record->entityList);
  }
  list.OnCameraForward();
  list.OnButtonPressed(1);
  list.OnSpacePressed();
  list.OnEnterPressed();
  // Every end was announced by the last hook.
  for (int32_t i = 0; i < list.Count(); ++i) Check((list.GetEvent(i)->flags & kEventEndPending) == 0);
  Check(GetEntityTable().RegisteredCount() <= kMaxMissionEntities);

  list.actionWatcher = nullptr;
  list.SetEnabled(false);
  list.Clear();
  DeleteAllEntities();
  for (int p = 0; p < kPlayerCount; ++p) GetGameState().Player(p)->nextEntitySerial = 1;
  GetGameState().firstFrameDone = false;
  return 0;
}
