// The scrolling credits text; see screens.h.
#include <cstring>

#include "platform/gfx/types.h"
#include "platform/sys.h"
#include "render/font.h"
#include "render/renderer.h"
#include "ui/screens/screen_state.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Measuring and drawing both use the menu font at its own size.
void UseCreditsFont() {
  FontSelect(kFontSlotMenu);
  FontSetScale(1.0f, 1.0f, 0.0f);
}

// A negative height from the font becomes zero, so the total height in LoadCreditsText and the
// line step in DrawCreditsText never run backwards.
float OneLineHeight() {
  const float h = FontTextHeight(nullptr);
  return h > 0.0f ? h : 0.0f;
}

}  // namespace

// Replaces the loaded text and returns its whole height in pixels, cut to an integer. Null counts
// as an empty text, which still gives one empty line. The scroll clock is not touched here;
// StartCreditsScroll sets it.
int LoadCreditsText(const char* text) {
  ClearCreditsText();
  UseCreditsFont();
  if (text == nullptr) text = "";
  std::vector<CreditsLine>& lines = Screens().creditsLines;
  // One line more than there are line feeds, counted from the text itself so that the count
  // does not depend on a font being loaded.
  const char* p = text;
  // "A\n\nB" gives the three lines "A", "" and "B", and a line feed at the very end adds an empty
  // last line.
  for (;;) {
    const char* end = std::strchr(p, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    CreditsLine line;
    line.text.assign(p, length);
    const float width = FontTextWidth(line.text.c_str());
    // The width is measured once here and reused for centring in every frame, so drawing must
    // select the same font and scale.
    line.width = width > 0.0f ? width : 0.0f;
    lines.push_back(std::move(line));
    if (end == nullptr) break;
    p = end + 1;
  }
  return static_cast<int>(OneLineHeight() * static_cast<float>(lines.size()));
}

void ClearCreditsText() {
  ScreenState& s = Screens();
  s.creditsLines.clear();
  s.creditsFinished = false;
}

void SetCreditsScrollSpeed(float pixelsPerSecond) { Screens().creditsSpeed = pixelsPerSecond; }

// Takes the present tick count as time zero and leaves the speed and the lines as they are.
void StartCreditsScroll() {
  Screens().creditsScrollStart = platform::GetTickCount();
  Screens().creditsFinished = false;
}

void DrawCreditsText() {
  ScreenState& s = Screens();
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  UseCreditsFont();
  FontSetColor(0xFFFFFFFFu);
  FontSetShadow(0x80000000u, 3, 3);
  const float lineHeight = OneLineHeight();
  const float w = static_cast<float>(ScreenW());
  const float h = static_cast<float>(ScreenH());
  const float elapsed = static_cast<float>(platform::GetTickCount() - s.creditsScrollStart) * 0.001f;
  const float scrolled = s.creditsSpeed * elapsed;
  // The first line starts at the bottom edge and climbs: on a screen 600 high, at 40 pixels a
  // second, it stands at 400 after 5 seconds.
  float y = h - scrolled;
  for (const CreditsLine& line : s.creditsLines) {
    if (y >= h) break;
    // Lines far above the top and empty lines are not drawn, yet they still advance y below, which
    // keeps the spacing.
    if (y >= -2.0f * lineHeight && !line.text.empty()) {
      FontDrawShadowedAt(static_cast<int>((w - line.width) * 0.5f), static_cast<int>(y), line.text.c_str());
    }
    y += lineHeight;
  }
  // True once the end of the last line has passed the top edge: 10 lines of 20 on a height of 600
  // need more than 800 pixels of scroll. The flag then stays set until the scroll is started again
  // or the text is cleared or reset.
  if (h + static_cast<float>(s.creditsLines.size()) * lineHeight - scrolled < 0.0f) s.creditsFinished = true;
}

bool CreditsTextFinished() { return Screens().creditsFinished; }

int CreditsLineCount() { return static_cast<int>(Screens().creditsLines.size()); }

}  // namespace kvz
