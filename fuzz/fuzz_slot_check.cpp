// Fuzz target of the check a save slot passes before it is loaded: the input is split at 0xFF
// bytes into the files of a slot (generic_data, state.bin, TaiSave, game_data.def, goals.def,
// event_flags.def, an object file, scenario_pos, user_paths, a cluster file, an economy file and
// a spawn-point file, in that order). The check never fails to answer; a slot it accepts has a
// generic_data that reads.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "mission/save_game.h"
#include "platform/sys.h"
#include "scratch_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const kvz::fuzz::ScratchFile& Slot() {
  static const kvz::fuzz::ScratchFile slot("kvz-fuzz-slot", "");
  return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"generic_data", "state.bin",   "TaiSave",    "game_data.def",
                                       "goals.def",    "event_flags.def", "north.p00", "scenario_pos",
                                       "user_paths",   "xcl0808",     "eaiitm0",    "spawn1"};
  const std::string& folder = Slot().folder();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) std::filesystem::remove(entry, ignored);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (const char* name : kNames) {
    if (start > input.size()) break;
    const size_t end = std::min(input.find('\xff', start), input.size());
    Check(kvz::platform::WriteFileAtomic(folder + "/" + name, input.substr(start, end - start)));
    start = end + 1;
  }
  const kvz::SaveFolderCheck check = kvz::CheckSlotForLoad(folder);
  if (check.ok) {
    std::string text;
    Check(kvz::platform::ReadWholeFile(folder + "/generic_data", text));
    kvz::GenericData data;
    Check(kvz::ParseGenericData(text, data));
  } else {
    Check(!check.reason.empty());
  }
  return 0;
}
