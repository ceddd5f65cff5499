// Fuzz target of the one-line files under save\config that menu elements are bound to: any
// contents bind a list (to one of its items), a slider (to a finite value in its range) and a
// text field (to at most 511 characters of one line), and each writes back exactly its value.
// The contents also go through the check of a bound file's name.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sys.h"
#include "scratch_file.h"
#include "ui/bound_file.h"
#include "ui/edit_boxes.h"
#include "ui/menu_lists.h"
#include "ui/menu_slider.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The bound file, in a folder of its own.
const std::string& BoundFilePath() {
  static const kvz::fuzz::ScratchFile file("kvz-fuzz-config", "fuzz");
  return file.path();
}

std::string Contents(const char* path) {
  std::string text;
  kvz::platform::ReadWholeFile(path, text);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const char* path = BoundFilePath().c_str();

  std::string bound;
  if (ConfigFilePath(input, bound)) {
    Check(bound.size() <= kMaxConfigPathLength);
    Check(bound.find_first_of("/:", 0) == std::string::npos);
    Check(bound.find('\\', 12) == std::string::npos);
  }

  Check(platform::WriteFileAtomic(path, input));
  {
    ChooseItem list({0, 0, 100, 20}, 0, 8);
    for (const char* item : {"low", "medium", "high"}) list.AddItem(item);
    list.BindFile(path);
    Check(list.GetChoice() >= 0 && list.GetChoice() < 3);
  }
  const std::string item = Contents(path);
  Check(item == "low" || item == "medium" || item == "high");

  Check(platform::WriteFileAtomic(path, input));
  float value = 0.0f;
  {
    MenuSlider slider({0, 0, 100, 20}, -5.0f, 5.0f, 0.25f, 0);
    slider.BindFile(path);
    value = slider.Value();
    Check(std::isfinite(value) && value >= -5.0f && value <= 5.0f);
  }
  Check(Contents(path) == MenuSlider::FormatValue(value));

  Check(platform::WriteFileAtomic(path, input));
  std::string text;
  {
    EditItem edit({0, 0, 100, 20});
    edit.BindFile(path);
    text = edit.Text();
    Check(text.size() <= static_cast<size_t>(kMaxEditLength));
    Check(text.find('\n') == std::string::npos && text.find('\0') == std::string::npos);
  }
  Check(Contents(path) == text);
  return 0;
}
