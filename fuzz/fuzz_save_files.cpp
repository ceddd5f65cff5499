// Fuzz target of the small files of a save: the first byte chooses state.bin, generic_data or
// TaiSave, the rest is the file. What is accepted writes back so that it reads again alike:
// state.bin byte for byte but its unread word, generic_data and TaiSave to the same values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mission/editor_state.h"
#include "mission/save_game.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      StateFile state;
      // The word after the yaw is written 0 and never read, so it need not come back.
      if (StateFile::Decode(file, state)) {
        std::string expected(file);
        expected.replace(20, 4, 4, '\0');
        Check(state.Encode() == expected);
      }
      break;
    }
    case 1: {
      GenericData first;
      if (!ParseGenericData(file, first)) break;
      const std::string text = GenericDataText(first);
      GenericData second;
      Check(ParseGenericData(text, second));
      Check(second.scenario == first.scenario && second.mission == first.mission);
      Check(GenericDataText(second) == text);
      break;
    }
    default: {
      TaiSaveValues first;
      if (!ParseTaiSave(file, first)) break;
      TaiSaveValues second;
      Check(ParseTaiSave(TaiSaveText(first), second));
      Check(second.flag == first.flag);
      for (int i = 0; i < 3; ++i) Check(second.position[i] == first.position[i]);
      break;
    }
  }
  return 0;
}
