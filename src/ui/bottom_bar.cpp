// The bottom bar and its turn timer; see bottom_bar.h.
#include "ui/bottom_bar.h"

#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "mission/camera_fx.h"
#include "net/net_services.h"
#include "platform/sys.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

namespace {

// Lays out and draws the strip at the bottom of the screen and runs the turn clock that sits in
// it. BottomBar makes the TurnTimer as its child, and its Draw draws the children, so in this code
// the clock advances from TurnTimer::Draw through Update. An elapsed time of -1 stands for a
// stopped clock; Start sets it to 0 and reaching the duration sets it back. Buttons and counters
// take their places from running positions, so the order in which they are added decides where
// they stand.
bool localTurnTimerHeld = false;

}  // namespace

// ---------------------------------------------------------------- turn timer

void HoldLocalTurnTimer(bool held) { localTurnTimerHeld = held; }
bool LocalTurnTimerHeld() { return localTurnTimerHeld; }

TurnTimer::TurnTimer(const WidgetRect& rect) : Widget(rect) {
  SetStyle(3);
  glyphs_.fill(-1);
  const char* skin = GetWindowManager().GetSkinDir();
  numbers_.Load(skin, "numbers.def");
  normal_.Load(skin, "timer_normal.def");
  highlight_.Load(skin, "timer_highlight.def");
  const auto& sprites = numbers_.Sprites();
  // Maps each glyph slot to its sprite: a position x of 20007 gives slot 7 and 20011 the colon.
  // Sprites outside the twelve slots are skipped, and of two with the same code the later one
  // wins.
  for (size_t i = 0; i < sprites.size(); ++i) {
    const int64_t slot = static_cast<int64_t>(sprites[i].px) - kTimerGlyphCode;
    if (slot >= 0 && slot < kTimerGlyphSlots) glyphs_[static_cast<size_t>(slot)] = static_cast<int>(i);
  }
}

void TurnTimer::Start(int32_t seconds) {
  startTick_ = platform::GetTickCount();
  elapsed_ = 0;
  duration_ = static_cast<int64_t>(seconds) * 1000;
}

// Division drops the fraction, so 89999 ms left reads as 89 and the whole last second as 0.
int32_t TurnTimer::GetRemaining() const { return static_cast<int32_t>((duration_ - elapsed_) / 1000); }

void TurnTimer::Update() {
  if (elapsed_ == -1) return;
  const uint32_t now = platform::GetTickCount();
  const bool held = NetworkGameFlag() == 0 && (GetBriefingPlayer().IsRunning() || GetGameState().paused ||
                                                GetCameraFx().IsRunning() || (active_ != 0 && localTurnTimerHeld));
  if (held) {
    // Moves the start along with the clock, so no held time is counted. With 12000 ms elapsed at
    // tick 50000 the start becomes 38000, and the first free update at 50016 gives 12016. The
    // unsigned subtraction also survives a wrap of the tick counter.
    startTick_ = now - static_cast<uint32_t>(elapsed_);
  } else {
    elapsed_ = static_cast<uint32_t>(now - startTick_);
  }
  // A negative duration counts as 0, so such a timer expires at its first update.
  if (static_cast<uint64_t>(elapsed_) >= static_cast<uint64_t>(duration_ < 0 ? 0 : duration_)) {
    // Stopped before the callback, so a callback that calls Start leaves the timer running again.
    elapsed_ = -1;
    if (callback_) callback_(this, parameter_);
  }
}

const LayoutSprite* TurnTimer::GlyphSprite(int slot) const {
  if (slot < 0 || slot >= kTimerGlyphSlots || glyphs_[static_cast<size_t>(slot)] < 0) return nullptr;
  return &numbers_.Sprites()[static_cast<size_t>(glyphs_[static_cast<size_t>(slot)])];
}

std::array<TurnTimer::Glyph, 5> TurnTimer::ShownGlyphs() const {
  const int32_t r = GetRemaining();
  const int32_t m = r / 60;
  const int32_t s = r % 60;
  // With 125 seconds left this gives 0, 2, a lit colon, 0, 5. Minutes keep two digits, so 100
  // minutes show as 00.
  return {Glyph{(m / 10) % 10, true}, Glyph{m % 10, true}, Glyph{kTimerColonSlot, (s & 1) != 0},
          Glyph{s / 10, true}, Glyph{s % 10, true}};
}

int TurnTimer::Draw(const WidgetPoint* origin) {
  // Comes before the visibility test, so a hidden timer still runs down. The expiry callback can
  // run in here and must not delete the timer, which is used afterwards.
  Update();
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  ArgbColor alpha = 0xff000000u;
  if (auto* bar = dynamic_cast<BottomBar*>(Parent())) alpha = bar->colorWord & 0xff000000u;
  (active_ ? highlight_ : normal_).Draw(this, alpha | 0x00ffffffu, 0, 0);
  if (!IsRunning()) return 1;
  const ArgbColor colour = GetHudColor(active_ ? kTimerColorActive : kTimerColorPassive);
  // All digits are drawn from the first sprite's texture, so the number sprites have to share one.
  const int texture = numbers_.Sprites().empty() ? -1 : numbers_.Sprites().front().texture;
  const float tw = TextureWidth(texture);
  const float th = TextureHeight(texture);
  float x = static_cast<float>(r.x0 + Border() + 3);
  for (const Glyph& g : ShownGlyphs()) {
    if (g.slot < 0) continue;
    const LayoutSprite* sprite = GlyphSprite(g.slot);
    if (sprite == nullptr) continue;
    const float w = static_cast<float>(sprite->Width());
    if (g.drawn) {
      DrawTexturedRect(texture, x, static_cast<float>(r.y0), x + w, static_cast<float>(r.y1),
                       static_cast<float>(sprite->sx0) / tw, static_cast<float>(sprite->sy0) / th,
                       static_cast<float>(sprite->sx1) / tw, static_cast<float>(sprite->sy1) / th, colour);
    }
    // Advances for a colon that is not drawn too, otherwise the seconds would jump sideways as it
    // blinks.
    x += w;
  }
  return 1;
}

// ---------------------------------------------------------------- bottom bar

BottomBar::BottomBar() : Widget(WidgetRect{}) {
  SetStyle(3);
  LoadHudColors();
  const char* skin = GetWindowManager().GetSkinDir();
  layout_.Load(skin, "bottombar.def");
  const int32_t w = ScreenWidth();
  const int32_t h = ScreenHeight();
  for (LayoutSprite& s : layout_.Sprites()) {
    const int32_t width = s.Width();
    // A position y of 10000, 10001 or 10002 is a code for centre, left or right edge, replaced
    // here by a real x and a y of 0. On a screen 1024 wide a centred sprite of width 200 lands at
    // x 432. Other sprites keep their positions.
    switch (s.py) {
      case 10000:
        s.px = w / 2 - width / 2 + 20;
        break;
      case 10001:
        s.px = 0;
        break;
      case 10002:
        s.px = w - width;
        break;
      default:
        continue;
    }
    s.py = 0;
  }
  cell_ = 0;
  SetRect({0, h - 32, w, h});
  timer_ = new TurnTimer({w / 2 + 18, 0, w / 2 + 86, 32});
  AddChild(timer_);
  // At a width of 1024 the timer spans 530 to 598; group 1 starts at 522 and runs left, group 2
  // starts at 602 and runs right, so neither runs into it.
  nextX_[0] = 20;
  nextX_[1] = w / 2 + 10;
  nextX_[2] = w / 2 + 90;
  buttonTexture_ = GetUiTexture(skin, "buttons", kInterfaceGroup);
  GetGameState().interfaceTextures[0] = buttonTexture_;
}

void BottomBar::AddButton(int group, IconButton* button) {
  if (button == nullptr) return;
  if (group < 0 || group >= 3) {
    delete button;
    return;
  }
  static constexpr int32_t kDirection[3] = {1, -1, 1};
  const int32_t d = kDirection[group];
  const int32_t a = nextX_[group];
  // A button is 24 wide in steps of 32. In group 1 at width 1024 the first spans 498 to 522 and
  // the next starts from 490; min and max put the edges in order when the direction is -1.
  const int32_t b = a + 24 * d;
  button->SetRect({std::min(a, b), 2, std::max(a, b), 26});
  nextX_[group] += 32 * d;
  button->SetTexture(buttonTexture_);
  AddChild(button);
}

void BottomBar::AddCounter(ResourceCounter* counter) {
  if (counter == nullptr) return;
  // Counters fill each column top cell first, then bottom, with columns running from the right
  // edge to the left. At width 1024 the first two both span 960 to 1024. After eight columns the
  // mask returns to the first cell.
  const int32_t column = static_cast<int32_t>(cell_ & 7u);
  const int32_t row = (cell_ & 8u) ? 1 : 0;
  static constexpr int32_t kColumnShift[3] = {4, 6, 24};
  int32_t x0 = ScreenWidth() - (column + 1) * 68;
  if (column < 3) x0 += kColumnShift[column];
  counter->SetRect({x0, row == 0 ? 2 : 16, x0 + 64, row == 0 ? 14 : 28});
  counter->SetTexture(buttonTexture_);
  AddChild(counter);
  if (row == 0) {
    cell_ |= 8u;
  } else {
    cell_ = ((cell_ + 1) & 7u);
  }
}

int BottomBar::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  layout_.Draw(this, (colorWord & 0xff000000u) | 0x00ffffffu, 0, 0);
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  WidgetPoint offset;
  GetClientOffset(offset);
  const WidgetPoint client{r.x0 + offset.x, r.y0 + offset.y};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 1;
}

int BottomBar::OnButton(int button, int pressed, int x, int y) {
  // The base class result is dropped: a click on the bar returns 1 whatever came of it, as wheel
  // and move do.
  Widget::OnButton(button, pressed, x, y);
  return 1;
}

}  // namespace kvz
