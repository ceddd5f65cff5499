// Fuzz target of the save slots' name files: any contents of a name file give a one-line label
// (its first line, or the empty slot's text), and a slot named after any scenario name reads
// back as the first line of what was written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "entities/template_loading.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "ui/menu_callbacks.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string& ScratchFolder() {
  static std::string folder;
  return folder;
}

void RemoveScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchFolder(), ignored);
}

// A slot folder of its own, made once and removed at exit; the working folder stays.
const std::string& SlotFolder() {
  if (ScratchFolder().empty()) {
    char pattern[] = "/tmp/kvz-fuzz-slots-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    ScratchFolder() = pattern;
    std::atexit(RemoveScratchFolder);
  }
  return ScratchFolder();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name = SlotFolder() + "/name";

  Check(platform::WriteFileAtomic(name, input));
  const std::string label = ReadSlotLabel(name);
  Check(!label.empty());
  Check(label.find('\n') == std::string::npos && label.find('\0') == std::string::npos);
  Check(label.size() <= size || label == "MissingText");

  // The current scenario, named by the input up to its first zero byte.
  static Scenario scenario;
  scenario.name.assign(input.substr(0, input.find('\0')));
  GetGameState().scenario.current = &scenario;
  platform::SetLocalTimeSource([](platform::LocalTimeFields& t) {
    t = {2026, 3, 9, 14, 5, 0};
    return true;
  });
  WriteSaveSlotName(SlotFolder().c_str());
  std::string written;
  Check(platform::ReadWholeFile(name, written));
  const std::string again = ReadSlotLabel(name);
  Check(written.compare(0, again.size(), again) == 0 || again == "MissingText");
  platform::SetLocalTimeSource(nullptr);
  GetGameState().scenario.current = nullptr;
  return 0;
}
