// The widget base, styles and icon cells; see widget.h.
#include "ui/widget.h"

#include <algorithm>

#include "game/game_state.h"
#include "platform/sys.h"
#include "ui/list_box.h"
#include "ui/tooltip.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

constexpr WidgetStyle MakeStyle(std::array<ArgbColor, 9> colors, std::array<int32_t, 9> metrics) {
  WidgetStyle s;
  s.colors = colors;
  s.metrics = metrics;
  return s;
}

constexpr std::array<int32_t, 9> kMetricsWide = {2, 5, 20, 10, 10, 10, 5, 14, 8};
constexpr std::array<int32_t, 9> kMetricsTall = {2, 5, 20, 12, 12, 8, 5, 14, 8};

const std::array<WidgetStyle, kWidgetStyleCount> kDefaultStyles = {
    MakeStyle({0xc0404040, 0xa0101010, 0xa0a0a0a0, 0xffb0b0b0, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0x40404040,
               0x40ffffff},
              kMetricsWide),
    MakeStyle({0xc0202020, 0xa0000000, 0xa0a0a0a0, 0xffb0b0b0, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0x40404040,
               0x40ffffff},
              kMetricsWide),
    MakeStyle({0xc0402020, 0xa0101010, 0xa0a0a0a0, 0xffb0b0b0, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0x40404040,
               0x40ffffff},
              kMetricsWide),
    MakeStyle({0xe0d0d0d0, 0xe0b0b0b0, 0xe0ffffff, 0xff000000, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0xe0c0c0c0,
               0xe0ffffff},
              kMetricsTall),
    MakeStyle({0x90000000, 0x80000000, 0xe0ffffff, 0xffffffff, 0xffff0000, 0xa0000000, 0xffffffff, 0x80000000,
               0x40ffffff},
              kMetricsTall),
    MakeStyle({0x86848484, 0xff000000, 0xff000000, 0xff000000, 0xffffffff, 0xff000000, 0xffffffff, 0x80000000,
               0x40ffffff},
              kMetricsTall),
    MakeStyle({0x00008800, 0xff000000, 0xff000000, 0xff000000, 0xffffffff, 0xff000000, 0xffffffff, 0x80000000,
               0x40ffffff},
              kMetricsTall),
    MakeStyle({0x88008800, 0xff008800, 0xff00bb00, 0xff00bb00, 0xff44ff44, 0xff000000, 0xffffffff, 0x80000000,
               0x40ffffff},
              kMetricsTall),
};

// The icon artwork: indices 0..127 are the cells of the two 8 x 8 sheets 0 and 1 in order,
// 128..199 the cells of the 5 x 5 sheets 2, 3 and 4 in order; a few icons take other cells, and
// two of them reuse another icon's (index 0 that of 48, index 199 that of 123).
constexpr std::array<uint32_t, kIconCellCount> MakeIconCells() {
  std::array<uint32_t, kIconCellCount> t{};
  for (uint32_t i = 0; i < kIconCellCount; ++i) {
    if (i < 128) {
      t[i] = 0x20000000u | (i & 63u) | ((i / 64u) << 6);
    } else {
      const uint32_t n = i - 128u;
      t[i] = 0x30000000u | ((2u + n / 25u) * 25u + n % 25u);
    }
  }
  t[0] = 0x20000030u;
  t[16] = 0x30000032u;
  t[60] = 0x30000027u;
  t[128] = 0x30000000u;
  t[199] = 0x2000007bu;
  // Two of those are cells of a 5 x 5 sheet lying on an 8 x 8 sheet: index 128's on sheet 0 and
  // index 60's (the empty icon) on sheet 1 each cover parts of four 8 x 8 cells, whose icons would
  // show inside them (an empty grid cell showed halves of the academy's tile). The icons whose
  // own cells lie under them (index 0 already moved) take cells that no other icon of the game
  // uses: the cells of index 16 and 60, which moved, of indices 61 to 63, which name no icon, and
  // the last three cells of sheet 4, past index 199.
  constexpr uint32_t kCovered[7] = {1, 8, 9, 94, 95, 102, 103};
  constexpr uint32_t kSpare[8] = {0x20000000u | 16u, 0x20000000u | 60u, 0x20000000u | 61u, 0x20000000u | 62u,
                                  0x20000000u | 63u, 0x30000000u | (4u * 25u + 22u), 0x30000000u | (4u * 25u + 23u),
                                  0x30000000u | (4u * 25u + 24u)};
  for (uint32_t k = 0; k < 7; ++k) t[kCovered[k]] = kSpare[k];
  return t;
}

}  // namespace

const std::array<uint32_t, kIconCellCount> IconCellTable = MakeIconCells();

const WidgetStyle& DefaultWidgetStyle(int index) {
  return kDefaultStyles[static_cast<size_t>(std::clamp(index, 0, kWidgetStyleCount - 1))];
}

void ComputeIconUV(IconId id, float& u0, float& v0, float& u1, float& v1) {
  u0 = v0 = u1 = v1 = 0.0f;
  if (id > kLastIconId) return;
  const uint32_t kind = id >> 24;
  const uint32_t index = id & 0xFFFFFFu;
  float size = 0.0f;
  switch (kind) {
    case 0:
      u0 = static_cast<float>(index & 3u) * 0.1875f;
      v0 = static_cast<float>((index >> 2) & 3u) * 0.1875f;
      size = 0.1875f;
      break;
    case 1:
      u0 = 0.75f + ((index & 1u) ? 0.09375f : 0.0f);
      v0 = static_cast<float>((index >> 1) & 15u) * 0.09375f;
      size = 0.09375f;
      break;
    case 2: {
      const uint32_t cell = id & 0xFFFFu;
      // Indices past the table name no icon and draw nothing.
      if (cell >= static_cast<uint32_t>(kIconCellCount)) return;
      const uint32_t entry = IconCellTable[cell];
      if ((entry >> 24) == 0x20u) {
        u0 = static_cast<float>(entry & 7u) * 0.125f;
        v0 = static_cast<float>((entry >> 3) & 7u) * 0.125f;
        size = 0.125f;
      } else {
        const uint32_t c = (entry & 0xFFFFu) % 25u;
        u0 = static_cast<float>(c % 5u) * 0.1875f;
        v0 = static_cast<float>(c / 5u) * 0.1875f;
        size = 0.1875f;
      }
      break;
    }
    case 3:
      u0 = (index & 1u) ? 0.5f : 0.0f;
      v0 = (index & 2u) ? 0.5f : 0.0f;
      size = 0.5f;
      break;
    default:  // 4: the whole texture
      size = 1.0f;
      break;
  }
  u1 = u0 + size;
  v1 = v0 + size;
}

int ComputeIconSheet(IconId id) {
  if (id > kLastIconId || (id >> 24) != 2u) return 0;
  const uint32_t cell = id & 0xFFFFu;
  if (cell >= static_cast<uint32_t>(kIconCellCount)) return 0;
  const uint32_t entry = IconCellTable[cell];
  if ((entry >> 24) == 0x20u) return static_cast<int>((entry >> 6) & 0x3FFu);
  return static_cast<int>((entry & 0xFFFFu) / 25u);
}

// ---------------------------------------------------------------- Widget

WidgetStyle& StyleTable(int index) {
  static std::array<WidgetStyle, kWidgetStyleCount> styles = kDefaultStyles;
  return styles[static_cast<size_t>(std::clamp(index, 0, kWidgetStyleCount - 1))];
}

void ResetStyleTable() {
  for (int i = 0; i < kWidgetStyleCount; ++i) StyleTable(i) = kDefaultStyles[static_cast<size_t>(i)];
}

Widget::Widget(const WidgetRect& rect) : style_(&StyleTable(0)), rect_(rect) {
  children_.reserve(64);
}

Widget::~Widget() {
  // Forgotten first, so that hover updates while the children go never reach this widget.
  GetWindowManager().ForgetWidget(this);
  // A list box dropped down out of this widget comes back before the children go.
  CloseDroppedListBoxesOf(this);
  tooltip_.reset();
  std::vector<Widget*> children;
  children.swap(children_);
  for (Widget* child : children) {
    child->parent_ = nullptr;
    delete child;
  }
  helpText_.reset();
  CloseHelpPopup();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
  GetWindowManager().ForgetWidget(this);
}

void Widget::ReloadSkin() {}
void Widget::SetHighlight(IconId, bool) {}
void Widget::GetIconUV(IconId id, float& u0, float& v0, float& u1, float& v1) { ComputeIconUV(id, u0, v0, u1, v1); }
int Widget::GetIconSheet(IconId id) { return ComputeIconSheet(id); }

int Widget::AddChild(Widget* child) {
  if (!child) return -1;
  child->parent_ = this;
  child->style_ = style_;
  children_.push_back(child);
  GetWindowManager().Invalidate();
  return static_cast<int>(children_.size()) - 1;
}

int Widget::RemoveChild(Widget* child, bool destroy) {
  int index = IndexOfChild(child);
  // A dropped-down list box has left its parent for the window list; it comes back first.
  if (index < 0 && CloseDroppedListBox(child, this)) index = IndexOfChild(child);
  if (index < 0) return -1;
  return RemoveChildAt(index, destroy);
}

int Widget::RemoveChildAt(int index, bool destroy) {
  if (index < 0 || index >= GetChildCount()) return -1;
  Widget* child = children_[static_cast<size_t>(index)];
  children_.erase(children_.begin() + index);
  child->parent_ = nullptr;
  WindowManager& wm = GetWindowManager();
  // The capture goes with the child when the child or anything inside it holds it.
  wm.ReleaseCaptureWithin(child);
  if (destroy) delete child;
  wm.Invalidate();
  return 0;
}

bool Widget::Contains(const WidgetPoint& point) { return rect_.Contains(point.x, point.y); }

Widget* Widget::ChildAt(const WidgetPoint& point) {
  WidgetPoint offset;
  GetClientOffset(offset);
  const WidgetPoint local{point.x - rect_.x0 - offset.x, point.y - rect_.y0 - offset.y};
  for (Widget* child : children_) {
    if (!child->IsVisible() || !child->IsHitTestable()) continue;
    if (child->Contains(local)) return child->ChildAt(local);
  }
  return this;
}

int Widget::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? rect_.Moved(origin->x, origin->y) : rect_;
  DrawBevel(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1),
            static_cast<float>(Border()), StyleColor(0), StyleColor(1), StyleColor(2));
  WidgetPoint offset;
  GetClientOffset(offset);
  const WidgetPoint client{r.x0 + offset.x, r.y0 + offset.y};
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->Draw(&client);
  return 0;
}

int Widget::OnChar(int, bool) { return 0; }

int Widget::OnButton(int button, int pressed, int, int) {
  if (OpenHelpPopup(button, pressed)) return 1;
  if (button == 1) {
    if (pressed || !CloseHelpPopup()) CloseEntityHint();
  }
  return 1;
}

int Widget::OnWheel(float) { return 0; }
void Widget::OnEnter() {}
void Widget::OnLeave() {}
int Widget::OnMove(const WidgetPoint&) { return 1; }
void Widget::OnTick() {}

void Widget::GetClientOffset(WidgetPoint& out) { out = {Border(), Border()}; }

void Widget::GetClientSize(WidgetPoint& out) {
  out = {rect_.Width() - 2 * Border(), rect_.Height() - 2 * Border()};
}

void Widget::SetTooltip(const char* text) {
  if (text) {
    tooltip_ = text;
  } else {
    tooltip_.reset();
  }
}

void Widget::SetHelpText(const char* text) {
  if (text && !platform::EqualsI(text, "MissingText")) {
    helpText_ = text;
  } else {
    helpText_.reset();
  }
}

void Widget::SetStyle(int index) {
  styleIndex_ = std::clamp(index, 0, kWidgetStyleCount - 1);
  style_ = &StyleTable(styleIndex_);
}

void Widget::Show(bool show) {
  if (show) {
    flags_ |= kWidgetVisible;
    GetWindowManager().Invalidate();
  } else {
    flags_ &= ~kWidgetVisible;
  }
}

WidgetRect Widget::ScreenRect() {
  WidgetRect r = rect_;
  for (Widget* a = parent_; a; a = a->parent_) {
    WidgetPoint offset;
    a->GetClientOffset(offset);
    r = r.Moved(a->rect_.x0 + offset.x, a->rect_.y0 + offset.y);
  }
  return r;
}

Widget* Widget::TopLevelAncestor() const {
  Widget* w = parent_;
  if (!w) return nullptr;
  while (w->parent_) w = w->parent_;
  return w;
}

Widget* Widget::GetChild(int index) const {
  return index >= 0 && index < GetChildCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

int Widget::IndexOfChild(const Widget* child) const {
  auto it = std::find(children_.begin(), children_.end(), child);
  return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

bool Widget::HasDescendant(const Widget* widget) const {
  if (!widget) return false;
  for (const Widget* child : children_) {
    if (child == widget || child->HasDescendant(widget)) return true;
  }
  return false;
}

bool Widget::OpenHelpPopup(int button, int pressed) {
  if (!GetGameState().helpMode) return false;
  if (button == 0 && pressed && helpText_) {
    CloseEntityHint();
    // A popup this widget already has is replaced, not left behind without an owner.
    CloseHelpPopup();
    auto* popup = new HelpPopup(ScreenRect(), helpText_->c_str());
    popup->textColor = kHelpTextColor;
    popup->fillColor = kHelpFillColor;
    popup->SetOwner(this);
    helpPopup_ = popup;
    WindowManager& wm = GetWindowManager();
    wm.AddWindow(popup);
    wm.BringToFront(popup);
  }
  return true;
}

bool Widget::CloseHelpPopup() {
  if (!helpPopup_) return false;
  HelpPopup* popup = helpPopup_;
  helpPopup_ = nullptr;
  popup->SetOwner(nullptr);
  if (GetWindowManager().RemoveWindow(popup, true) != 0) delete popup;
  return true;
}

void Widget::RaiseHelpPopup() {
  if (helpPopup_) GetWindowManager().BringToFront(helpPopup_);
}

}  // namespace kvz
