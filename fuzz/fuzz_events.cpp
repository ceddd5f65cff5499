// Fuzz target of the mission events' files: the first byte chooses the events file, or
// event_flags.def or event_counts.def over a fixed events file; the rest is the file. Every
// record has a known kind and at most two names, no file makes more events than its text can
// hold, and the saved flags and counts, once written, read back to the same state.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mission/mission_events.h"
#include "platform/sys.h"
#include "scratch_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const kvz::fuzz::ScratchFile& Folder() {
  static const kvz::fuzz::ScratchFile folder("kvz-fuzz-events", "");
  return folder;
}

constexpr const char* kFixedEvents =
    "event { name \"a\"; activation_conds { objects_created 1 \"#tank\" 3; enter_pressed; }"
    " start_conds { turn \"Less or equal\" 4; } activate_button 0x1; }\n"
    "event { name \"b\"; activation_conds { event_ended \"a\"; } }\n";

struct Snapshot {
  std::vector<uint32_t> flags;
  std::vector<int32_t> met;
  std::vector<float> counts;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s;
  kvz::MissionEventList& list = kvz::GetMissionEvents();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const kvz::MissionEvent* e = list.GetEvent(i);
    s.flags.push_back(e->flags);
    for (const auto* conditions : {&e->activation, &e->start}) {
      for (const auto& c : *conditions) {
        s.met.push_back(c->met);
        s.counts.push_back(c->kind == kvz::kCondObjectsCreated ? c->numbers[1] : 0.0f);
      }
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  if (size == 0) return 0;
  const std::string& folder = Folder().folder();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int kind = data[0] % 3;
  static const char* const kFiles[3] = {"events", "event_flags.def", "event_counts.def"};
  platform::DeleteFile(folder + "/event_flags.def");
  platform::DeleteFile(folder + "/event_counts.def");
  Check(platform::WriteFileAtomic(folder + "/events", kind == 0 ? text : std::string_view(kFixedEvents)));
  if (kind == 2) {
    Check(platform::WriteFileAtomic(folder + "/event_flags.def", "resource { event_flags 0x00 0x00000001; }\n"));
  }
  if (kind != 0) Check(platform::WriteFileAtomic(folder + "/" + kFiles[kind], text));

  MissionEventList& list = GetMissionEvents();
  Check(LoadEvents(folder) == 0);
  // An event block is at least "event{}".
  Check(static_cast<size_t>(list.Count()) <= size / 7 + 2);
  for (int32_t i = 0; i < list.Count(); ++i) {
    const MissionEvent* e = list.GetEvent(i);
    for (const auto* conditions : {&e->activation, &e->start}) {
      for (const auto& c : *conditions) Check(c->kind >= kCondProbability && c->kind <= kCondObjectDeselected);
    }
    for (const auto& a : e->actions) Check(a->kind >= kActPlayAnim && a->kind <= kActCameraControls);
    for (const auto* records : {&e->activation, &e->start, &e->actions}) {
      for (const auto& r : *records) Check(r->names.GetCount() <= 2);
    }
  }
  if (kind != 0) {
    // Counts are written with six decimals: after one save they come back unchanged.
    LoadEventsFlags(folder);
    Check(SaveEventsFlags(folder) == 0);
    Check(LoadEvents(folder) == 0);
    LoadEventsFlags(folder);
    const Snapshot saved = Take();
    Check(SaveEventsFlags(folder) == 0);
    Check(LoadEvents(folder) == 0);
    LoadEventsFlags(folder);
    Check(Take() == saved);
  }
  list.Clear();
  return 0;
}
