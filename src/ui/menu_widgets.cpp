// Menu elements, pages, links, push buttons and notice boxes; see menu_widgets.h.
#include "ui/menu_widgets.h"

#include "ui/main_menu.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

// ---------------------------------------------------------------- MenuItem

MenuItem::MenuItem(const WidgetRect& rect) : Widget(rect) {}

int MenuItem::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetPoint o{(origin ? origin->x : 0) + Rect().x0, (origin ? origin->y : 0) + Rect().y0};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&o);
  return 0;
}

int MenuItem::OnChar(int, bool) { return 0; }

void MenuItem::EnterChildren() {
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->OnEnter();
}

void MenuItem::LeaveChildren() {
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->OnLeave();
  CloseHelpPopup();
}

void MenuItem::OnEnter() {
  EnterChildren();
  enterCallback.Run(this);
}

void MenuItem::OnLeave() {
  // The popup goes before the callback, which may delete the item.
  LeaveChildren();
  leaveCallback.Run(this);
}

void MenuItem::GetClientOffset(WidgetPoint& out) { out = {0, 0}; }

// ---------------------------------------------------------------- MenuPage

MenuPage::MenuPage(const WidgetRect& rect) : MenuItem(rect) { ClearFlags(kWidgetVisible); }

MenuPage::~MenuPage() {
  // The main page can go with every window (the program's exit closes them all): the main menu
  // forgets it rather than keep a pointer to nothing.
  MainMenuState& menu = GetMainMenu();
  if (menu.page == this) {
    menu.page = nullptr;
    menu.shown = false;
  }
  references_ = -1;
  if (Widget* covered = covered_) {
    covered_ = nullptr;
    covered->SetParent(nullptr);
    delete covered;
  }
}

int MenuPage::Draw(const WidgetPoint* origin) {
  MenuItem::Draw(origin);
  return 1;
}

int MenuPage::OnChar(int character, bool firstPass) {
  if (!closesOnEsc || character != kKeyEscape || firstPass) return 0;
  PlayMenuClick();
  Close();
  return 1;
}

// A page's enter and leave callbacks bracket its opening and closing: the main page's leave
// resumes the mission under a menu over it, a save page's enter fills its slots or closes it.
// Run also by the pointer's passing over the page's own background, as an element's are, they
// resumed the mission under the still open menu as soon as the pointer moved from the page onto
// one of its links, and the save page then closed at once; so the pointer runs none of them.
void MenuPage::OnEnter() { EnterChildren(); }
void MenuPage::OnLeave() { LeaveChildren(); }

void MenuPage::OnOpen() {}
void MenuPage::OnClose() {}

void MenuPage::Open(Widget* cover) {
  if (IsVisible()) return;
  WindowManager& wm = GetWindowManager();
  covered_ = cover == this ? nullptr : cover;
  if (covered_) {
    wm.RemoveWindow(covered_, false);
    covered_->SetParent(this);
  }
  Show(true);
  wm.AddWindow(this);
  wm.BringToFront(this);
  OnOpen();
  enterCallback.Run(this);
}

void MenuPage::Close() {
  OnClose();
  Show(false);
  WindowManager& wm = GetWindowManager();
  wm.RemoveWindow(this, false);
  if (Widget* covered = covered_) {
    covered_ = nullptr;
    covered->SetParent(nullptr);
    wm.AddWindow(covered);
    wm.BringToFront(covered);
  }
  leaveCallback.Run(this);
}

bool MenuPage::Release() {
  if (references_ < 0) return false;
  --references_;
  return references_ == 0;
}

// ---------------------------------------------------------------- activatable items

int ActivatableItem::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  if (button != 0) return Widget::OnButton(button, pressed, x, y);
  if (pressed) {
    state_ |= 1u;
    return Widget::OnButton(button, pressed, x, y);
  }
  state_ &= ~1u;
  return Activate(x, y);
}

void ActivatableItem::OnEnter() {
  state_ &= ~1u;
  MenuItem::OnEnter();
}

void ActivatableItem::OnLeave() {
  state_ &= ~1u;
  MenuItem::OnLeave();
}

SubmenuItem::SubmenuItem(const WidgetRect& rect, MenuPage* page) : ActivatableItem(rect), page_(page) {
  if (page_) page_->AddRef();
}

SubmenuItem::~SubmenuItem() {
  if (page_ && page_->Release()) delete page_;
}

int SubmenuItem::Activate(int, int) {
  Widget* top = TopLevelAncestor();
  PlayMenuClick();
  if (page_) page_->Open(top);
  return 1;
}

int BackItem::Activate(int, int) {
  PlayMenuClick();
  if (page) page->Close();
  return 1;
}

int ButtonItem::Activate(int, int) {
  // The callback may delete this item: nothing of it is used afterwards.
  execCallback.Run(this);
  PlayMenuClick();
  return 1;
}

// ---------------------------------------------------------------- PushButton

int PushButton::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  WindowManager& wm = GetWindowManager();
  if (button == 0 && pressed) {
    buttonFlags &= ~kButtonPressed;
    const bool closes = (buttonFlags & kButtonClosesWindow) != 0;
    Widget* top = closes ? TopLevelAncestor() : nullptr;
    if (click) {
      click.Run(this);
      if (!wm.HasWidget(this)) return 1;  // the callback deleted the button
    }
    if (closes && top) {
      wm.RemoveWindow(top, true);
      return 1;
    }
    buttonFlags |= kButtonPressed;
  } else if (button == 0) {
    buttonFlags &= ~kButtonPressed;
  } else if (button == 1 && !pressed && rightClick) {
    rightClick.Run(this);
    if (!wm.HasWidget(this)) return 1;
  }
  return Widget::OnButton(button, pressed, x, y);
}

void PushButton::OnEnter() { enter.Run(this); }

void PushButton::OnLeave() {
  buttonFlags &= ~kButtonPressed;
  leave.Run(this);
}

int PushButton::OnChar(int, bool) { return 0; }

// ---------------------------------------------------------------- NoticeBox

namespace {

constexpr ArgbColor kNoticeFill = 0xff004000u;
constexpr ArgbColor kNoticeInk = 0xff00ff00u;
constexpr int kCloseMarkSize = 16;

}  // namespace

NoticeBox::NoticeBox(const WidgetRect& rect, const char* text) : Widget(rect), text_(text ? text : "") {
  const UiFont font = MenuFont();
  const float border = static_cast<float>(Border());
  const int halfWidth = static_cast<int>((TextWidth(font, text_.c_str()) + 25.0f * border) / 2.0f);
  const int halfHeight = static_cast<int>((TextHeight(font, text_.c_str()) + 25.0f * border) / 2.0f);
  const int cx = (rect.x0 + rect.x1) / 2;
  const int cy = (rect.y0 + rect.y1) / 2;
  SetRect({cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight});
  closeTexture_ = GetUiTexture("data\\layout", "buildbar", 1);
  GetWindowManager().SetCapture(this);
}

void NoticeBox::ReloadSkin() { closeTexture_ = GetUiTexture("data\\layout", "buildbar", 1); }

int NoticeBox::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
  const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
  DrawFilledRect(x0, y0, x1, y1, kNoticeFill);
  DrawOutline(x0, y0, x1, y1, kNoticeInk);
  DrawTexturedRect(closeTexture_, x1 - kCloseMarkSize, y0, x1, y0 + kCloseMarkSize, 0.75f, 0.0f, 1.0f, 0.25f,
                   0xffffffffu);
  const UiFont font = MenuFont();
  const float tw = TextWidth(font, text_.c_str());
  const float th = TextHeight(font, text_.c_str());
  DrawText(font, r.x0 + static_cast<int>((static_cast<float>(r.Width()) - tw) / 2.0f),
           r.y0 + static_cast<int>((static_cast<float>(r.Height()) - th) / 2.0f), text_.c_str(), kNoticeInk);
  return 0;
}

int NoticeBox::OnChar(int, bool) { return 0; }

int NoticeBox::OnButton(int button, int pressed, int x, int y) {
  const int width = Rect().Width();
  if (button == 0 && pressed && y > 0 && y < kCloseMarkSize && x > width - kCloseMarkSize && x < width) {
    WindowManager& wm = GetWindowManager();
    wm.ReleaseCapture();
    wm.RemoveWindow(this, true);
    return 1;
  }
  return Widget::OnButton(button, pressed, x, y);
}

}  // namespace kvz
