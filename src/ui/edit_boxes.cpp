// Edit boxes and menu text fields; see edit_boxes.h.
#include "ui/edit_boxes.h"

#include "base/float_int.h"
#include "entities/entity_services.h"
#include "ui/bound_file.h"
#include "ui/text_widgets.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Handles clicks, typing and drawing for two kinds of single-line text field with nearly the same
// editing rules. PressEditable and EndEditing keep the editing flag and the pointer capture in
// step: a left press sets both, and another press, Enter or Esc clears both. OnChar acts only
// while the flag is set and changes the text one character at a time. EditBox drops its text on
// Esc, while EditItem keeps it and can be bound to a file, read on binding and written on
// destruction. Text set from outside goes through Cut, which turns null into an empty string and
// limits the length.
std::string Cut(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > static_cast<size_t>(kMaxEditLength)) s.resize(static_cast<size_t>(kMaxEditLength));
  return s;
}

// The blinking cursor shows in odd half seconds of real time.
bool CursorBlinkOn() { return (TruncToInt(GetEntityServices().GetRealTime() * 2.0f) & 1) != 0; }

bool IsEnter(int c) { return c == kKeyLineFeed || c == kKeyReturn; }

// A character of the game's 8-bit set that editing appends.
bool Typable(int c) { return c > 0 && c < 256; }

enum class Click { kNothing, kEnded, kStarted };

// A press on an editable field: ends editing while it holds the capture, else a left press
// starts it and takes the capture.
Click PressEditable(Widget& field, uint32_t& flags, int button, int pressed) {
  if (!pressed || !(flags & kEditEditable)) return Click::kNothing;
  WindowManager& wm = GetWindowManager();
  // Tested before the button number, so a press of any button ends editing, while only button 0
  // starts it.
  if (wm.Capture() == &field) {
    wm.ReleaseCapture();
    flags &= ~kEditEditing;
    return Click::kEnded;
  }
  if (button != 0) return Click::kNothing;
  flags |= kEditEditing;
  wm.SetCapture(&field);
  return Click::kStarted;
}

// Both halves must go together. If the capture stayed, the next press on the field would count as
// ending the edit instead of starting one.
void EndEditing(uint32_t& flags) {
  GetWindowManager().ReleaseCapture();
  flags &= ~kEditEditing;
}

}  // namespace

// ---------------------------------------------------------------- EditBox

EditBox::EditBox(const WidgetRect& rect, const char* text) : Widget(rect), text_(Cut(text)) {}

// Does not run the change callback, unlike EditItem::SetText.
void EditBox::SetText(const char* text) { text_ = Cut(text); }

int EditBox::OnButton(int button, int pressed, int x, int y) {
  // A press that opens the help popup goes no further, so it neither starts nor ends editing.
  if (OpenHelpPopup(button, pressed)) return 1;
  Widget::OnButton(button, pressed, x, y);
  if (PressEditable(*this, editFlags, button, pressed) == Click::kEnded) change.Run(this);
  return 1;
}

int EditBox::OnChar(int character, bool firstPass) {
  if (!firstPass || !IsEditing() || !IsHitTestable()) return 0;
  // The control keys are tested before Typable, which accepts codes 1 to 255 and would append them
  // as text.
  if (character == kKeyBackspace) {
    if (!text_.empty()) text_.pop_back();
  } else if (IsEnter(character)) {
    EndEditing(editFlags);
  } else if (character == kKeyEscape) {
    // Esc drops the text and returns without running change.
    EndEditing(editFlags);
    text_.clear();
    return 1;
  } else if (Typable(character) && text_.size() < static_cast<size_t>(kMaxEditLength)) {
    text_.push_back(static_cast<char>(character));
    // The character is appended first and taken back if the whole text is then too wide. Draw
    // starts the text two borders in and one more stays free on the right: a width of 200 with
    // border 2 leaves 194.
    const float limit = static_cast<float>(Rect().Width() - 3 * Border());
    if (!(editFlags & kEditNoWidthLimit) && TextWidth(PlainFont(3), text_.c_str()) > limit) text_.pop_back();
  }
  change.Run(this);
  return 1;
}

int EditBox::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const bool disabled = !IsHitTestable();
  const bool editing = IsEditing();
  const int border = Border();
  DrawBevel(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1),
            static_cast<float>(border), disabled ? StyleColor(7) : StyleColor(0), editing ? StyleColor(4) : StyleColor(1),
            editing ? StyleColor(4) : StyleColor(2));
  const UiFont font = PlainFont(3);
  std::string shown = text_;
  // Added before the trimming below, so the underscore stays in view and a long text loses
  // characters at its start instead.
  if (editing && CursorBlinkOn()) shown += '_';
  const float limit = static_cast<float>(r.Width() - 3 * border);
  // Long texts show their end.
  while (!shown.empty() && TextWidth(font, shown.c_str()) > limit) shown.erase(0, 1);
  const ArgbColor ink = disabled ? StyleColor(8) : IsHovered() ? StyleColor(4) : StyleColor(3);
  const float th = TextHeight(font, shown.c_str());
  DrawText(font, r.x0 + 2 * border, r.y0 + static_cast<int>((static_cast<float>(r.Height()) - th) / 2.0f),
           shown.c_str(), ink);
  return 1;
}

// ---------------------------------------------------------------- EditItem

EditItem::EditItem(const WidgetRect& rect) : MenuItem(rect) {
  // scaleX and scaleY have no default value in the class, so they must be set here.
  const UiFont menu = MenuFont();
  scaleX = menu.scaleX;
  scaleY = menu.scaleY;
}

EditItem::~EditItem() {
  // The class writes the file only here, so edits reach it when the item is destroyed, not while
  // typing.
  if (path_) WriteBoundFile(*path_, text_);
}

void EditItem::SetText(const char* text) {
  text_ = Cut(text);
  // Runs for text set by the program as well, so a callback that calls SetText on the same item
  // would recurse without end.
  changeCallback.Run(this);
}

int EditItem::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  Widget::OnButton(button, pressed, x, y);
  if (PressEditable(*this, editFlags, button, pressed) == Click::kEnded) changeCallback.Run(this);
  return 1;
}

int EditItem::OnChar(int character, bool firstPass) {
  if (!firstPass || !IsEditing() || !IsHitTestable()) return 0;
  if (character == kKeyBackspace) {
    if (!text_.empty()) text_.pop_back();
  } else if (IsEnter(character) || character == kKeyEscape) {
    // Esc ends editing as Enter does: the text typed so far has already been reported.
    EndEditing(editFlags);
  } else if (Typable(character) && text_.size() < static_cast<size_t>(kMaxEditLength)) {
    text_.push_back(static_cast<char>(character));
    // The same font as in Draw, so what is accepted here also fits when drawn. The full width
    // counts, with no border taken off.
    const UiFont font{0, scaleX, scaleY, 0.0f};
    if (TextWidth(font, text_.c_str()) > static_cast<float>(Rect().Width())) text_.pop_back();
  }
  changeCallback.Run(this);
  return 1;
}

int EditItem::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  MenuItem::Draw(origin);
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const UiFont font{0, scaleX, scaleY, 0.0f};
  const float width = static_cast<float>(r.Width());
  // Measured without the cursor, so that aligned text does not shift as the cursor blinks.
  const float tw = TextWidth(font, text_.c_str());
  const float th = TextHeight(font, text_.c_str());
  const float dx = AlignOffset(HorizontalAlignment(alignment), width, tw);
  const float dy = AlignOffset(VerticalAlignment(alignment), static_cast<float>(r.Height()), th);
  const ArgbColor ink = IsEditing() ? editingColor : normalColor;
  const int x = r.x0 + static_cast<int>(dx);
  const int y = r.y0 + static_cast<int>(dy);
  DrawText(font, x, y, text_.c_str(), ink);
  // The underscore is left out where it would pass the right edge: with width 100, offset 0, text
  // 95 wide and an underscore 8 wide, 103 is too much.
  if (IsEditing() && CursorBlinkOn() && dx + tw + TextWidth(font, "_") <= width) {
    DrawText(font, x + static_cast<int>(tw), y, "_", ink);
  }
  return 1;
}

void EditItem::BindFile(const char* path) {
  if (!path) {
    path_.reset();
    return;
  }
  // Bound before reading, so a file that yields no line keeps the current text and still receives
  // it on destruction. The callback runs in either case.
  path_ = path;
  if (std::optional<std::string> line = ReadBoundLine(*path_)) text_ = Cut(line->c_str());
  changeCallback.Run(this);
}

}  // namespace kvz
