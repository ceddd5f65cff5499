// Picture frames, text labels, text buttons and static texts; see text_widgets.h.
#include "ui/text_widgets.h"

#include <utility>

#include "platform/gfx/types.h"
#include "render/renderer.h"

namespace kvz {

namespace {

// Draws pictures, labels, buttons and static texts for the interface. Each Draw skips a hidden
// widget, shifts the widget's own rectangle by the origin it is given (a null origin leaves it
// unshifted) and paints through the shared helpers. Pointer and press state is read at draw time,
// so a change of state shows at the next frame with no further step. StaticText also passes its
// own corner on as the origin of its children.
WidgetRect Placed(const WidgetRect& rect, const WidgetPoint* origin) {
  return origin ? rect.Moved(origin->x, origin->y) : rect;
}

}  // namespace

// ---------------------------------------------------------------- PictureFrame

PictureFrame::PictureFrame(const WidgetRect& rect) : Widget(rect) { SetFlags(kWidgetNoHit); }

int PictureFrame::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = Placed(Rect(), origin);
  // DrawTexturedRect leaves the filters alone, so they are chosen here: nearest texel when the
  // picture is shrunk, linear when it is enlarged. The pair stays set after this draw.
  SetCachedTextureStageState(0, platform::gfx::kTssMinFilter, platform::gfx::kTfnPoint);
  SetCachedTextureStageState(0, platform::gfx::kTssMagFilter, platform::gfx::kTfgLinear);
  DrawTexturedRect(Texture(), static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                   static_cast<float>(r.y1), 0.0f, 0.0f, 1.0f, 1.0f, active ? activeColor : normalColor);
  return 1;
}

int PictureFrame::OnButton(int, int, int, int) { return 0; }

// ---------------------------------------------------------------- TextLabel

TextLabel::TextLabel(const WidgetRect& rect, const char* text)
    : Widget(rect), color(StyleColor(3)), activeColor(StyleColor(4)) {
  SetFlags(kWidgetNoHit);
  // The scale is copied once, so a later change of screen size does not reach an existing label.
  // At 1024 x 768 both factors are 1.28.
  const UiFont menu = MenuFont();
  scaleX = menu.scaleX;
  scaleY = menu.scaleY;
  SetText(text);
}

void TextLabel::SetText(const char* text) {
  if (text) {
    text_ = text;
  } else {
    text_.reset();
  }
}

void TextLabel::SetAlignment(int horizontal, int vertical) {
  // The mask 0x7E clears bits 1 to 6 and keeps bit 0, so realigning a label does not change
  // whether it is active. Horizontal 2 with vertical 1 gives 4 | 16 = 20. Codes are cut to three
  // bits.
  labelFlags = (labelFlags & ~0x7Eu) | ((static_cast<uint32_t>(horizontal) & 7u) << 1) |
               ((static_cast<uint32_t>(vertical) & 7u) << 4);
}

int TextLabel::Draw(const WidgetPoint* origin) {
  if (!IsVisible() || !text_) return 0;
  const WidgetRect r = Placed(Rect(), origin);
  const UiFont font{0, scaleX, scaleY, 0.0f};
  const float tw = TextWidth(font, text_->c_str());
  const float th = TextHeight(font, text_->c_str());
  // A text larger than the rectangle gets a negative offset and is not clipped here: 130 pixels
  // centred in 100 start at -15 and stick out on both sides.
  const int dx = static_cast<int>(AlignOffset(HorizontalAnchor(), static_cast<float>(r.Width()), tw));
  const int dy = static_cast<int>(AlignOffset(VerticalAnchor(), static_cast<float>(r.Height()), th));
  DrawText(font, r.x0 + dx, r.y0 + dy, text_->c_str(), IsActive() ? activeColor : color);
  return 1;
}

int TextLabel::OnButton(int, int, int, int) { return 0; }

// ---------------------------------------------------------------- TextButton

TextButton::TextButton(const WidgetRect& rect, const char* text, int slot)
    : PushButton(rect), textColor(StyleColor(3)), fontSlot(slot), text_(text ? text : "") {}

int TextButton::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = Placed(Rect(), origin);
  const bool disabled = !IsHitTestable();
  ArgbColor edge1 = StyleColor(1), edge2 = StyleColor(2);
  // Exchanging the two edge colours makes the raised bevel look sunken. A disabled button keeps
  // the raised look even while its pressed state is set.
  if (IsPressed() && !disabled) std::swap(edge1, edge2);
  DrawBevel(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1),
            static_cast<float>(Border()), disabled ? StyleColor(7) : StyleColor(0), edge1, edge2);
  if (!text_.empty()) {
    // Slot 0 is the menu font, stretched with the screen and therefore drawn with linear
    // filtering. Other slots are drawn at their own size under the filter already in force.
    const UiFont font = fontSlot == 0 ? MenuFont() : PlainFont(fontSlot);
    const ArgbColor ink = disabled ? StyleColor(8) : IsHovered() ? StyleColor(4) : textColor;
    const float tw = TextWidth(font, text_.c_str());
    const float th = TextHeight(font, text_.c_str());
    DrawText(font, r.x0 + static_cast<int>((static_cast<float>(r.Width()) - tw) / 2.0f),
             r.y0 + static_cast<int>((static_cast<float>(r.Height()) - th) / 2.0f), text_.c_str(), ink, fontSlot == 0);
  }
  return 0;
}

// ---------------------------------------------------------------- StaticText

StaticText::StaticText(const WidgetRect& rect, const char* text, bool group, int slot)
    : Widget(rect), groupFrame(group), textColor(StyleColor(3)), fontSlot(slot) {
  SetText(text);
}

void StaticText::SetText(const char* text) {
  if (text) {
    text_ = text;
  } else {
    text_.reset();
  }
}

// Font() is built anew from these values on each call, so they count from the next draw.
void StaticText::SetTextScale(float x, float y, float spacing) {
  scaleX_ = x;
  scaleY_ = y;
  spacing_ = spacing;
}

int StaticText::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = Placed(Rect(), origin);
  const UiFont font = Font();
  const char* text = Text();
  int textX = r.x0;
  int textY = r.y0;
  if (groupFrame) {
    const float tw = text ? TextWidth(font, text) : 0.0f;
    const float th = TextHeight(font, text);
    textX = r.x0 + static_cast<int>((static_cast<float>(r.Width()) - tw) / 2.0f);
    // The caption is centred on the top edge of the frame rather than placed inside it: a height
    // of 16 starts it 8 pixels above the rectangle.
    textY = r.y0 - static_cast<int>(th / 2.0f);
    // One line height more than the caption leaves half a line free on each side of it. A caption
    // 100 wide with lines of 16 opens a gap of 116; without a caption the edge is unbroken.
    const float gap = text ? tw + LineHeight(font) : 0.0f;
    const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
    const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
    // Two outlines one pixel apart give the frame an engraved look. The first stops one pixel
    // short so that the pair stays within the rectangle.
    DrawOutline(x0, y0, x1 - 1.0f, y1 - 1.0f, StyleColor(2), gap);
    DrawOutline(x0 + 1.0f, y0 + 1.0f, x1, y1, StyleColor(1), gap);
  }
  if (text) DrawText(font, textX, textY, text, textColor);
  // This corner agrees with the zero client offset the class reports. Children are drawn last and
  // so lie over frame and caption.
  const WidgetPoint client{r.x0, r.y0};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 1;
}

}  // namespace kvz
