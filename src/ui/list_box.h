// The drop-down list box of dialogs and chat windows: closed it shows its selection; a click
// drops the list down as a front window holding the pointer, and releasing the button chooses.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_draw.h"
#include "ui/widget.h"
#include "ui/widget_callbacks.h"

namespace kvz {

// Bits of ListBox::boxFlags.
constexpr uint32_t kListDroppedDown = 0x1;
constexpr uint32_t kListArrowBox = 0x2;
constexpr uint32_t kListOwnHighlight = 0x8;

class ListBox : public Widget {
 public:
  // The capacity is at least 8.
  ListBox(const WidgetRect& rect, int capacity, int fontSlot);
  ~ListBox() override;

  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  int OnButton(int button, int pressed, int x, int y) override;
  int OnWheel(float delta) override;
  int OnMove(const WidgetPoint& pointer) override;

  // The new count (a full list keeps its count).
  int AddItem(const char* text);
  int GetCount() const { return static_cast<int>(items_.size()); }
  const char* GetItem(int index) const;
  void RemoveItem(int index);
  // -1 when empty.
  int GetSelection() const;
  // Ignored unless below the count.
  void SetSelection(int index);
  // Scaled and spaced item text; kept with the list's settings, no screen scales a list yet.
  void SetTextScale(float x, float y, float spacing);
  bool IsDroppedDown() const { return (boxFlags & kListDroppedDown) != 0; }
  // Puts a dropped-down box back into its parent without choosing (a parent that goes or
  // replaces it closes it first).
  void CloseDropDown();
  Widget* SavedParent() const { return savedParent_; }

  uint32_t boxFlags = 0;
  ArgbColor textColor = 0xffffffffu;
  ArgbColor highlightColor = 0xffff0000u;
  int fontSlot;
  WidgetCallbackSlot select;

 private:
  UiFont Font() const;
  float ItemLineHeight() const;
  void Open();
  void Close(bool choose, int y);

  std::vector<std::string> items_;
  int capacity_;
  int selection_ = 0;
  WidgetRect savedRect_;
  Widget* savedParent_ = nullptr;
  bool scaleSet_ = false;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float spacing_ = 0.0f;
};

// Closes every dropped-down list box whose parent is `parent` (before it goes).
void CloseDroppedListBoxesOf(const Widget* parent);
// Closes `child` when it is a list box dropped down out of `parent`; whether it was.
bool CloseDroppedListBox(const Widget* child, const Widget* parent);

}  // namespace kvz
