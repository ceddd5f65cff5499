// Stand-in bodies of the text functions; see font_standin.h.
#include "ui/font_standin.h"

#include <cstring>

namespace kvz {
namespace {

constexpr float kCellWidth = 8.0f;
constexpr float kCellHeight = 16.0f;

struct TextState {
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float spacing = 0.0f;
};

// One state serves every slot, so a scale stays in force across FontSelect until the next
// FontSetScale.
TextState& State() {
  static TextState state;
  return state;
}

}  // namespace

int FontSelect(int slot) { return slot >= 0 && slot < 16 ? 0 : -1; }

int FontSetScale(float x, float y, float spacing) {
  State() = TextState{x, y, spacing};
  return 0;
}

int FontSetColor(ArgbColor) { return 0; }

int FontDrawAt(int, int, const char*, int) { return 0; }

float FontTextWidth(const char* text) {
  if (!text) return 0.0f;
  const TextState& s = State();
  float widest = 0.0f;
  size_t run = 0;
  for (const char* p = text;; ++p) {
    if (*p == '\n' || *p == '\0') {
      // Spacing counts only between characters, so the last one's is taken off: 3 characters at
      // spacing 2 and scale 1 give 3 * 10 - 2 = 28. An empty line would otherwise come out as
      // minus the spacing.
      const float w = run == 0 ? 0.0f : static_cast<float>(run) * (kCellWidth + s.spacing) * s.scaleX - s.spacing * s.scaleX;
      if (w > widest) widest = w;
      run = 0;
      if (*p == '\0') break;
    } else {
      ++run;
    }
  }
  return widest;
}

float FontTextHeight(const char* text) {
  float lines = 1.0f;
  if (text) {
    // A trailing newline counts as a further line: "a\n" at scale 1 is 32 high.
    for (const char* p = text; *p; ++p) lines += *p == '\n' ? 1.0f : 0.0f;
  }
  return kCellHeight * State().scaleY * lines;
}

}  // namespace kvz
