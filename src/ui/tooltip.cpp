// The tooltip label and help popups; see tooltip.h.
#include "ui/tooltip.h"

#include <algorithm>
#include <cstdlib>

#include "entities/entity.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Shows explanatory texts in two forms: a label drawn in whatever rectangle it is given, and a
// popup that measures its text and finds its own place on the screen when it is constructed. The
// popup reports its creation and destruction to the window manager. An owner set after
// construction is released by the destructor, which clears the owner's pointer to the popup.
// Drawing the popup can also settle its colours, so its first visible draw changes the object.
uint32_t Channel(ArgbColor c, int shift) { return (c >> shift) & 0xFFu; }

}  // namespace

// ---------------------------------------------------------------- TooltipLabel

TooltipLabel::TooltipLabel() : Widget(WidgetRect{}) {}

void TooltipLabel::SetText(const char* text) { text_ = text ? text : ""; }

int TooltipLabel::Draw(const WidgetPoint* origin) {
  // An empty text hides the box as well as the words.
  if (!IsVisible() || text_.empty()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
  const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
  DrawFilledRect(x0, y0, x1, y1, fillColor);
  DrawOutline(x0, y0, x1, y1, 0xffa9a9a9u);
  // The text is inset by 4 pixels and not measured, so whoever sets the rectangle has to make it
  // large enough.
  DrawText(PlainFont(3), r.x0 + 4, r.y0 + 4, text_.c_str(), textColor);
  return 0;
}

int TooltipLabel::OnButton(int, int, int, int) { return 0; }

// ---------------------------------------------------------------- HelpPopup

WidgetPoint PlaceHelpPopup(const WidgetRect& r, int pw, int ph, int w, int h) {
  struct Region {
    int64_t width, height;
  };
  // Above and below span the full screen width, left and right the full height, so the regions
  // overlap at the corners. The 64-bit sides keep the area products below from overflowing.
  const Region regions[4] = {
      {w, r.y0},         // above
      {w - r.x1, h},     // right
      {w, h - r.y1},     // below
      {r.x0, h},         // left
  };
  // Zero means the popup fits; otherwise this is the larger missing side, negated. A 200 x 100
  // popup in an 800 x 60 region gives -40.
  auto shortfall = [&](const Region& g) { return std::min<int64_t>({0, g.width - pw, g.height - ph}); };
  int best = 0;
  for (int i = 1; i < 4; ++i) {
    const int64_t si = shortfall(regions[i]);
    const int64_t sb = shortfall(regions[best]);
    const bool fits = si == 0;
    const bool bestFits = sb == 0;
    // Strict comparisons leave a tie with the earlier region. On 800 x 600 with an owner from
    // (300, 200) to (400, 240) and a 200 x 100 popup, all four fit and below wins with 800 x 360.
    const bool better = (fits && !bestFits) ||
                        (fits && bestFits && regions[i].width * regions[i].height > regions[best].width * regions[best].height) ||
                        (!fits && !bestFits && -si < -sb);
    if (better) best = i;
  }
  int x = 0, y = 0;
  switch (best) {
    case 0:
      x = (w - pw) / 2;
      // A tenth of the spare room is left between popup and owner: with the owner's top at 200 and
      // a height of 100, y is 90 and the popup ends at 190.
      y = 9 * (r.y0 - ph) / 10;
      break;
    case 1:
      x = r.x1 + (w - pw - r.x1) / 10;
      y = (h - ph) / 2;
      break;
    case 2:
      x = (w - pw) / 2;
      y = r.y1 + (h - ph - r.y1) / 10;
      break;
    default:
      x = 9 * (r.x0 - pw) / 10;
      y = (h - ph) / 2;
      break;
  }
  // Where no region fits, the position can fall off the screen. The lower bound is applied last,
  // so a popup larger than the screen starts at 0 and runs over the right or bottom edge.
  x = std::max(std::min(x, w - pw), 0);
  y = std::max(std::min(y, h - ph), 0);
  return {x, y};
}

HelpPopup::HelpPopup(const WidgetRect& ownerScreenRect, const char* text) : Widget(WidgetRect{}), text_(text ? text : "") {
  SetFlags(kWidgetNoHit);
  const UiFont font = PlainFont(3);
  // Draw takes 8 pixels off each side for the visible panel, so this padding has to cover that
  // inset as well as the space around the text.
  const int pw = static_cast<int>(TextWidth(font, text_.c_str())) + 25 * Border();
  const int ph = static_cast<int>(TextHeight(font, text_.c_str())) + 25 * Border();
  const WidgetPoint at = PlaceHelpPopup(ownerScreenRect, pw, ph, ScreenWidth(), ScreenHeight());
  SetRect({at.x, at.y, at.x + pw, at.y + ph});
  GetWindowManager().OnHelpPopupCreated();
}

HelpPopup::~HelpPopup() {
  GetWindowManager().OnHelpPopupDestroyed();
  // The owner may already point to a newer popup, which must stay. The owner is read here, so it
  // has to be alive or unset by now.
  if (owner_ && owner_->helpPopup_ == this) owner_->helpPopup_ = nullptr;
  if (hintOwner_) {
    if (hintOwner_->hintWindow == this) hintOwner_->hintWindow = nullptr;
    if (HintEntity() == hintOwner_) HintEntity() = nullptr;
  }
}

int HelpPopup::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  // Runs once, since the fill is then no longer 0; a fill set beforehand keeps both colours. Text
  // 0xffaaffaa gives the fill 0xc02a3f2a, a quarter of each colour at three quarters of the alpha,
  // and the text itself darkens to 0xff80c080.
  if (fillColor == 0) {
    const uint32_t a = Channel(textColor, 24);
    const uint32_t r = Channel(textColor, 16), g = Channel(textColor, 8), b = Channel(textColor, 0);
    fillColor = ((a - a / 4) << 24) | ((r / 4) << 16) | ((g / 4) << 8) | (b / 4);
    textColor = (a << 24) | ((r - r / 4) << 16) | ((g - g / 4) << 8) | (b - b / 4);
  }
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float x0 = static_cast<float>(r.x0 + 8), y0 = static_cast<float>(r.y0 + 8);
  const float x1 = static_cast<float>(r.x1 - 8), y1 = static_cast<float>(r.y1 - 8);
  DrawFilledRect(x0, y0, x1, y1, fillColor);
  DrawOutline(x0, y0, x1, y1, textColor);
  const UiFont font = PlainFont(3);
  const int tw = static_cast<int>(TextWidth(font, text_.c_str()));
  const int th = static_cast<int>(TextHeight(font, text_.c_str()));
  DrawText(font, r.x0 + (r.Width() - tw) / 2, r.y0 + (r.Height() - th) / 2, text_.c_str(), textColor);
  WidgetPoint offset;
  GetClientOffset(offset);
  const WidgetPoint client{r.x0 + offset.x, r.y0 + offset.y};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 0;
}

int HelpPopup::OnChar(int, bool) { return 0; }
int HelpPopup::OnButton(int, int, int, int) { return 0; }
void HelpPopup::OnEnter() {}
void HelpPopup::OnLeave() {}

}  // namespace kvz
