// The list elements of the main menu over one string-list base: the scrolling listing and the
// choice cycler. A list may keep its choice in a one-line file under save\config.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/menu_widgets.h"
#include "ui/text_widgets.h"
#include "ui/ui_draw.h"

namespace kvz {

class MenuList : public MenuItem {
 public:
  // The choice starts at the capacity argument: no valid choice until one is set.
  MenuList(const WidgetRect& rect, int capacity);
  // Writes the choice to the bound file.
  ~MenuList() override;

  int OnChar(int character, bool firstPass) override;
  int OnWheel(float delta) override;

  void AddItem(const char* text);
  int GetCount() const { return static_cast<int>(items_.size()); }
  void RemoveItem(int index);
  const char* GetItem(int index) const;
  // The choice, or -1 when there is no valid one (an empty list included).
  int GetChoice() const;
  // Without notification.
  void SetChoice(int index) { choice_ = index; }
  // Sets the choice, then runs the select callback.
  void Choose(int index);
  // The first item equal to the text (exact) becomes the choice: its index, or -1 (the choice
  // stays).
  int FindItem(const char* text);
  // FindItem, then the select callback; the choice.
  int ChooseMatching(const char* text);
  // Null unbinds; otherwise the file's first line chooses the item (item 0 when it names none)
  // and the select callback runs.
  void BindFile(const char* path);
  // Writes the chosen item as the bound file's only content; nothing without a valid choice.
  void SaveChoice();
  const std::optional<std::string>& BoundFile() const { return path_; }
  void SetAlignment(uint32_t word) { alignment = word; }

  MenuCallbackCall selectCallback;
  ArgbColor normalColor = 0x80404040u;
  ArgbColor activeColor = 0xc0800000u;
  uint32_t alignment = 0;  // horizontal bits 0-2, vertical 3-5
  float scaleX;
  float scaleY;

 protected:
  UiFont Font() const { return UiFont{0, scaleX, scaleY, 0.0f}; }
  const std::string& ItemAt(int index) const { return items_[static_cast<size_t>(index)]; }

 private:
  std::vector<std::string> items_;
  std::optional<std::string> path_;
  int capacity_;
  int choice_;
};

class ListingItem : public MenuList {
 public:
  ListingItem(const WidgetRect& rect, int capacity);

  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  int OnWheel(float delta) override;
  int OnMove(const WidgetPoint& pointer) override;
  void OnLeave() override;

  // Row geometry for the current count and height: the row height (at least 1 pixel) and how
  // many rows fit.
  int RowHeight() const;
  int VisibleRows() const;
  bool HasScrollBar() const { return VisibleRows() < GetCount(); }
  int FirstVisibleRow() const { return firstRow_; }
  // -1 for none.
  int HoveredRow() const { return hoveredRow_ < GetCount() ? hoveredRow_ : -1; }

  int minRowHeight = 0;
  int maxRowHeight = 0x7fffffff;
  ArgbColor chosenColor = 0xc0808080u;
  ArgbColor chosenHoveredColor = 0xffc04040u;

 private:
  int TextAreaWidth() const;
  void Scroll(int rows);

  int hoveredRow_ = 0;  // the count means none
  int firstRow_ = 0;
  int scrollTexture_ = -1;
};

class ChooseItem : public MenuList {
 public:
  ChooseItem(const WidgetRect& rect, int leftMargin, int capacity);

  int Draw(const WidgetPoint* origin) override;
  // A left release advances the choice, wrapping round.
  int OnButton(int button, int pressed, int x, int y) override;

  int leftMargin;
};

}  // namespace kvz
