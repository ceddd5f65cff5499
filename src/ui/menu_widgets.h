// The widgets of the main menu's pages and links (the element base with its enter and leave
// callbacks, the page that opens over a window and closes back to it, the clickable items that
// open a page, close one or run a callback), the push button every HUD and dialog button
// derives from, and the modal notice box that closes from its corner.
#pragma once

#include <string>

#include "ui/widget.h"
#include "ui/widget_callbacks.h"

namespace kvz {

constexpr int kKeyEscape = 27;

// ---------------------------------------------------------------- menu elements

class MenuItem : public Widget {
 public:
  explicit MenuItem(const WidgetRect& rect);

  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  void OnEnter() override;
  void OnLeave() override;
  void GetClientOffset(WidgetPoint& out) override;

  MenuCallbackCall leaveCallback;
  MenuCallbackCall enterCallback;

 protected:
  // The pointer's enter and leave passed on to the children (the leave also closes the item's
  // help popup), without the item's callbacks.
  void EnterChildren();
  void LeaveChildren();
};

class MenuPage : public MenuItem {
 public:
  // A new page is hidden.
  explicit MenuPage(const WidgetRect& rect);
  ~MenuPage() override;

  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  // The pointer over the page's own background: its children light up, its callbacks stay for
  // its opening and closing.
  void OnEnter() override;
  void OnLeave() override;
  virtual void OnOpen();
  virtual void OnClose();

  // Shows the page as the front window, hiding (and owning) the window it covers, if any;
  // nothing when it is visible already.
  void Open(Widget* cover);
  void Close();
  void AddRef() { ++references_; }
  // True when the last reference went (false for ever once the page is being destroyed).
  bool Release();
  int References() const { return references_; }
  Widget* CoveredWindow() const { return covered_; }
  bool closesOnEsc = true;

 private:
  int references_ = 0;
  Widget* covered_ = nullptr;
};

class ActivatableItem : public MenuItem {
 public:
  explicit ActivatableItem(const WidgetRect& rect) : MenuItem(rect) {}

  int OnButton(int button, int pressed, int x, int y) override;
  void OnEnter() override;
  void OnLeave() override;
  virtual int Activate(int x, int y) = 0;

  bool IsPressed() const { return (state_ & 1u) != 0; }

 private:
  uint32_t state_ = 0;
};

class SubmenuItem : public ActivatableItem {
 public:
  // Counts a reference on the page; the last item to go deletes it.
  SubmenuItem(const WidgetRect& rect, MenuPage* page);
  ~SubmenuItem() override;
  int Activate(int x, int y) override;
  MenuPage* Page() const { return page_; }

 private:
  MenuPage* page_;
};

class BackItem : public ActivatableItem {
 public:
  BackItem(const WidgetRect& rect, MenuPage* page) : ActivatableItem(rect), page(page) {}
  int Activate(int x, int y) override;
  MenuPage* page;  // the page it closes (not counted)
};

class ButtonItem : public ActivatableItem {
 public:
  explicit ButtonItem(const WidgetRect& rect) : ActivatableItem(rect) {}
  int Activate(int x, int y) override;
  MenuCallbackCall execCallback;
};

// ---------------------------------------------------------------- buttons and notices

// Bits of PushButton::buttonFlags.
constexpr uint32_t kButtonPressed = 0x1;
constexpr uint32_t kButtonClosesWindow = 0x2;  // the top-level window goes after the click

class PushButton : public Widget {
 public:
  explicit PushButton(const WidgetRect& rect) : Widget(rect) {}

  // The click callback runs on the press.
  int OnButton(int button, int pressed, int x, int y) override;
  void OnEnter() override;
  void OnLeave() override;
  int OnChar(int character, bool firstPass) override;

  bool IsPressed() const { return (buttonFlags & kButtonPressed) != 0; }
  uint32_t buttonFlags = 0;
  WidgetCallbackSlot click;
  WidgetCallbackSlot rightClick;
  WidgetCallbackSlot leave;
  WidgetCallbackSlot enter;
};

class NoticeBox : public Widget {
 public:
  // Centred on the given rectangle's centre, sized to the text; takes the pointer capture until
  // its close corner is clicked. The creator adds it to the window list.
  NoticeBox(const WidgetRect& rect, const char* text);

  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  int OnButton(int button, int pressed, int x, int y) override;
  void OnEnter() override {}
  void OnLeave() override {}

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int closeTexture_ = -1;
};

}  // namespace kvz
