// Fuzz target of the texts that reach the HUD from other computers and from game code: a chat
// line wrapped to the chat width keeps every character but the spaces after an over-wide word
// that stands alone, in order, and each line fits unless it is one word (with the separators
// after it when it started a new line); the same bytes as an event message are
// kept whole, whatever their length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_file.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "ui/chat_window.h"
#include "ui/event_messages.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace {

using namespace kvz;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Start() {
  static const bool started = [] {
    const std::string& folder = fuzz::ScratchFolder("kvz_fuzz_chat");
    for (const auto& f : datakit::FontGameFiles("fonts", "normal", datakit::FixedWidthFace(32, 224, 16, 9), true)) {
      if (!datakit::WriteGameFile(folder, f.path, f.bytes)) return false;
    }
    if (!StartHeadlessRenderer(640, 480)) return false;
    FontInit();
    const std::string fonts = folder + "\\fonts";
    return FontLoad(kFontSlotNormal, fonts.c_str(), "normal", 5, 256) == 0 &&
           FontLoad(kFontSlotMenu, fonts.c_str(), "normal", 5, 256) == 0;
  }();
  return started;
}

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == ';' || c == ':'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Start() || size > 8192) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const float limit = 200.0f;
  const auto lines = WrapChatText(text.c_str(), limit);
  std::string joined;
  for (const std::string& line : lines) {
    Check(!line.empty());
    // A word wider than the limit that starts a new line keeps the separators after it, as the
    // wrap is described; any other line fits, or fits without its trailing separators.
    const std::string trimmed = line.substr(0, line.find_last_not_of(" ,;:") + 1);
    bool oneWord = true;
    for (char c : trimmed) oneWord = oneWord && !IsSeparator(c);
    Check(oneWord || TextWidth(PlainFont(kFontSlotNormal), line.c_str()) <= limit + 1e-3f ||
          TextWidth(PlainFont(kFontSlotNormal), trimmed.c_str()) <= limit + 1e-3f);
    joined += line;
  }
  std::string expected;
  std::string got;
  for (char c : text) {
    if (c != ' ') expected.push_back(c);
  }
  for (char c : joined) {
    if (c != ' ') got.push_back(c);
  }
  Check(got == expected);

  EventMessagePanel panel;
  panel.AddMessage(text.c_str(), 2, nullptr, nullptr);
  Check(panel.Count() == 1 && panel.Message(0).text == text);
  return 0;
}
