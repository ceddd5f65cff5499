// The base of every interface element: screen rectangles, the eight styles, icon ids with their
// texture cells, and the Widget with its tree of owned children, texts, icon and the twenty
// operations the element classes override.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/math.h"

namespace kvz {

class HelpPopup;

// ---------------------------------------------------------------- geometry

struct WidgetPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Screen pixels with inclusive bounds. A top-level window's rectangle is in screen coordinates;
// a child's is relative to its parent's client origin.
struct WidgetRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;

  int32_t Width() const { return x1 - x0; }
  int32_t Height() const { return y1 - y0; }
  bool Contains(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  WidgetRect Moved(int32_t dx, int32_t dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
};

// ---------------------------------------------------------------- styles

constexpr int kWidgetStyleCount = 8;
constexpr int kStyleMetricCount = 9;
constexpr int kStyleColorCount = 9;

// Metric 0 is the border width; colours 0, 1 and 2 are the fill and the two edges of the frame.
// The other metrics and colours are read by the classes that use them.
struct WidgetStyle {
  std::array<int32_t, kStyleMetricCount> metrics{};
  std::array<ArgbColor, kStyleColorCount> colors{};

  int32_t Border() const { return metrics[0]; }
};

// The start-up value of style 0..7 (indices outside clamp to the nearest).
const WidgetStyle& DefaultWidgetStyle(int index);
// The eight styles in force, which the window manager holds and widgets point into (indices
// outside clamp to the nearest), and putting them back to the defaults.
WidgetStyle& StyleTable(int index);
void ResetStyleTable();

// ---------------------------------------------------------------- flags

constexpr uint32_t kWidgetVisible = 0x100;
constexpr uint32_t kWidgetHovered = 0x200;
constexpr uint32_t kWidgetNoHit = 0x400;        // skipped when searching under the pointer
constexpr uint32_t kWidgetTicks = 0x800;        // a top-level window that receives OnTick
constexpr uint32_t kWidgetPassThrough = 0x1000;  // does not count as a window for the game
// The low eight bits and the bits above 0x1000 belong to the element classes.
constexpr uint32_t kWidgetBaseFlags = 0x1F00;

// ---------------------------------------------------------------- icons

// Kind in the top 8 bits, index below: 0 a cell of a 4 x 4 grid, 1 the resource strip, 2 a HUD
// icon of the icon sheets ("icons%d"), 3 a quarter of the texture, 4 the whole texture. Ids
// above 0x4ffffff draw nothing. A button's icon is also its identity for highlighting.
using IconId = uint32_t;
// "Every id" in highlighting.
constexpr IconId kAllIcons = 0xFFFFFFFFu;
constexpr IconId kLastIconId = 0x4FFFFFFu;

constexpr int kIconCellCount = 200;
// The HUD icons: 0x20000000 | cell | sheet << 6 names cell 0..63 of an 8 x 8 sheet;
// 0x30000000 | (sheet * 25 + cell) a cell of a 5 x 5 sheet.
extern const std::array<uint32_t, kIconCellCount> IconCellTable;

// The icon's texture rectangle as fractions of the texture: all 0 for ids that draw nothing
// (above 0x4ffffff, and HUD icons whose index is outside the cell table).
void ComputeIconUV(IconId id, float& u0, float& v0, float& u1, float& v1);
// The icon sheet 0..4 of a HUD icon; 0 for every other kind.
int ComputeIconSheet(IconId id);

// ---------------------------------------------------------------- the widget

class Widget {
 public:
  explicit Widget(const WidgetRect& rect);
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // The overridable operations.
  virtual void ReloadSkin();
  virtual void SetHighlight(IconId id, bool on);
  virtual void GetIconUV(IconId id, float& u0, float& v0, float& u1, float& v1);
  virtual int GetIconSheet(IconId id);
  virtual ~Widget();
  // Takes ownership; the child takes this widget's current style (not its style index). The
  // child's index.
  virtual int AddChild(Widget* child);
  // 0, or -1 when it is not a child.
  virtual int RemoveChild(Widget* child, bool destroy);
  // 0, or -1 for an index not below the count (nothing changes).
  virtual int RemoveChildAt(int index, bool destroy);
  // A point in parent coordinates, bounds inclusive.
  virtual bool Contains(const WidgetPoint& point);
  // The deepest visible, hit-testable widget under a point in parent coordinates (this one when
  // no child contains it).
  virtual Widget* ChildAt(const WidgetPoint& point);
  // Draws at the parent's client origin (null for a top-level window).
  virtual int Draw(const WidgetPoint* origin);
  virtual int OnChar(int character, bool firstPass);
  // button 0 left, 1 right, 2 middle; x and y relative to the widget. Handled or not.
  virtual int OnButton(int button, int pressed, int x, int y);
  virtual int OnWheel(float delta);
  virtual void OnEnter();
  virtual void OnLeave();
  // The pointer in screen pixels.
  virtual int OnMove(const WidgetPoint& pointer);
  virtual void OnTick();
  virtual void GetClientOffset(WidgetPoint& out);
  virtual void GetClientSize(WidgetPoint& out);

  // ------------------------------------------------------------ texts, icon and looks
  // Copies; null removes.
  void SetTooltip(const char* text);
  const char* Tooltip() const { return tooltip_ ? tooltip_->c_str() : nullptr; }
  // Copies; null, or a text equal to "MissingText" in any case, removes.
  void SetHelpText(const char* text);
  const char* HelpText() const { return helpText_ ? helpText_->c_str() : nullptr; }
  void SetHelpColor(ArgbColor color) { helpColor_ = color; }
  void SetIcon(IconId id) { icon_ = id; }
  IconId Icon() const { return icon_; }
  void SetTexture(int index) { texture_ = index; }
  int Texture() const { return texture_; }
  // Points the widget at a style of the window manager and keeps its index.
  void SetStyle(int index);
  int StyleIndex() const { return styleIndex_; }
  const WidgetStyle& Style() const { return *style_; }
  int32_t Border() const { return style_->Border(); }
  ArgbColor StyleColor(int i) const { return style_->colors[static_cast<size_t>(i)]; }

  // ------------------------------------------------------------ state
  void Show(bool show);
  bool IsVisible() const { return (flags_ & kWidgetVisible) != 0; }
  bool IsHovered() const { return (flags_ & kWidgetHovered) != 0; }
  bool IsHitTestable() const { return (flags_ & kWidgetNoHit) == 0; }
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t bits) { flags_ |= bits; }
  void ClearFlags(uint32_t bits) { flags_ &= ~bits; }
  uint32_t tag = 0;  // for the owner's use

  const WidgetRect& Rect() const { return rect_; }
  void SetRect(const WidgetRect& rect) { rect_ = rect; }
  void MoveBy(int32_t dx, int32_t dy) { rect_ = rect_.Moved(dx, dy); }
  // The rectangle in screen pixels: the rectangle plus, for every ancestor, its rectangle origin
  // and client offset.
  WidgetRect ScreenRect();

  // ------------------------------------------------------------ tree
  Widget* Parent() const { return parent_; }
  // Sets the parent without adding to its children (top-level windows, covered windows).
  void SetParent(Widget* parent) { parent_ = parent; }
  // The root reached by following parents from this widget's parent (null for a root).
  Widget* TopLevelAncestor() const;
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  Widget* GetChild(int index) const;
  int IndexOfChild(const Widget* child) const;
  bool HasDescendant(const Widget* widget) const;

  // ------------------------------------------------------------ help popups
  // Whether help mode is on (then no widget acts on a button); a left press in help mode on a
  // widget with a help text opens its popup next to it.
  bool OpenHelpPopup(int button, int pressed);
  // Removes and deletes the open popup; whether there was one.
  bool CloseHelpPopup();
  void RaiseHelpPopup();
  HelpPopup* OpenPopup() const { return helpPopup_; }

 protected:
  uint32_t flags_ = kWidgetVisible;

 private:
  friend class HelpPopup;  // forgets itself in its owner

  WidgetStyle* style_ = nullptr;
  WidgetRect rect_;
  Widget* parent_ = nullptr;
  std::vector<Widget*> children_;  // owned
  std::optional<std::string> tooltip_;
  IconId icon_ = 0;
  int texture_ = 0;
  int styleIndex_ = 0;
  std::optional<std::string> helpText_;
  HelpPopup* helpPopup_ = nullptr;
  ArgbColor helpColor_ = 0xff40ff00u;
};

}  // namespace kvz
