// The unit panel and the service panel; see unit_panel.h.
#include "ui/unit_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/text_database.h"
#include "entities/entity.h"
#include "game/game_state.h"
#include "render/renderer.h"
#include "ui/event_messages.h"
#include "render/screen_marks.h"
#include "ui/game_map.h"
#include "ui/hud_texts.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

namespace {

// Vertical distance by which ServicePanel::Draw moves the panel down while its target has no
// status bar, and also the mark by which it recognises a panel already moved.
constexpr int32_t kOutOfSight = 16384;

// A box of a size centred in a rectangle (the difference halved toward zero).
WidgetRect CentredBox(const WidgetRect& in, int32_t width, int32_t height) {
  // An odd difference leaves the result one pixel off the asked size: for an input 197 wide and a
  // width of 256, -59 / 2 is -29 and the box comes out 255 wide.
  const int32_t dx = (in.Width() - width) / 2;
  const int32_t dy = (in.Height() - height) / 2;
  return {in.x0 + dx, in.y0 + dy, in.x1 - dx, in.y1 - dy};
}

}  // namespace

// Moves the rectangle without resizing it. The right and bottom edges are handled first and the
// left and top last, so a box larger than the screen ends flush with the left and top: 1000 wide
// on a screen of 800 goes to -200..800, then to 0..1000.
WidgetRect KeepInsideScreen(const WidgetRect& rect) {
  WidgetRect r = rect;
  const int32_t w = ScreenWidth();
  const int32_t h = ScreenHeight();
  if (r.x1 > w) r = r.Moved(w - r.x1, 0);
  if (r.y1 > h) r = r.Moved(0, h - r.y1);
  if (r.x0 < 0) r = r.Moved(-r.x0, 0);
  if (r.y0 < 0) r = r.Moved(0, -r.y0);
  return r;
}

// ---------------------------------------------------------------- unit panel

UnitPanel::UnitPanel(int infoMode, const WidgetRect& rect, Entity* unit) : ActionPanel(infoMode, false) {
  // The id is kept beside the pointer; a panel without a unit has the id -1.
  owner = unit;
  ownerId = unit != nullptr ? static_cast<int32_t>(unit->Id()) : -1;
  WidgetRect given = rect;
  if (given.Width() < 196) given.x1 = given.x0 + 196;
  // Only the size of this box is used. Its position is replaced below by the docked one, with the
  // lower edge 34 pixels above the screen's bottom: 734 on a screen 768 high.
  const WidgetRect box = CentredBox(given, 256, 296);
  const int32_t h = ScreenHeight();
  SetRect(KeepInsideScreen({2, h - 34 - box.Height(), 2 + box.Width(), h - 34}));
  MakeStripButtons();
  arrows_[kArrowSecondBack] = MakeButton({0, 210, 20, 242}, nullptr, kArrowSecondBack);
  for (int i = 0; i < 4; ++i) {
    secondList_[static_cast<size_t>(i)] = MakeButton({23 + 35 * i, 210, 55 + 35 * i, 242}, nullptr, static_cast<uint32_t>(i));
  }
  arrows_[kArrowSecondForward] = MakeButton({163, 210, 183, 242}, nullptr, kArrowSecondForward);
  // The list buttons and arrows take the building panel's handlers.
  for (IconButton* b : secondList_) {
    // The tag set in MakeButton is the button's place in the row, 0 to 3, and reaches ListClick as
    // the entry of list 1 that was clicked.
    b->click = {[](Widget* w, void* p) { static_cast<ActionPanel*>(p)->ListClick(1, static_cast<int>(w->tag)); }, this};
    EmptyButton(b);
  }
  for (int tag : {kArrowSecondBack, kArrowSecondForward}) {
    arrows_[static_cast<size_t>(tag)]->click = {
        [](Widget* w, void* p) { static_cast<ActionPanel*>(p)->ArrowClick(static_cast<int>(w->tag)); }, this};
    arrows_[static_cast<size_t>(tag)]->state = kIconStateUnusable;
  }
  // Virtual calls made from a constructor reach this class's own versions, so a class derived from
  // UnitPanel has to load its own textures in its own constructor.
  const char* skin = GetWindowManager().GetSkinDir();
  LoadIcons(skin, "icons");
  LoadBackgrounds(skin, "gamemap_bg_3");
  LoadFrameTexture(skin, "t3");
}

void UnitPanel::LoadIcons(const char* directory, const char* base) { ActionPanel::LoadIcons(directory, base); }

void UnitPanel::LoadBackgrounds(const char* directory, const char* name) {
  std::string second = name;
  // The second background's name is the first with its last character raised by one:
  // "gamemap_bg_3" gives "gamemap_bg_4". The test keeps back() away from an empty string.
  if (!second.empty()) second.back() = static_cast<char>(second.back() + 1);
  backgrounds_[0] = GetUiTexture(directory, name, kInterfaceGroup);
  backgrounds_[1] = GetUiTexture(directory, second, kInterfaceGroup);
}

void UnitPanel::LoadFrameTexture(const char* directory, const char* name) {
  frame_ = GetUiTexture(directory, name, kInterfaceGroup);
}

// Stores the pointer itself, so the tab must stay alive while the panel uses it. Returns the new
// tab's index, or -1 for a null tab or a full table.
int UnitPanel::AddTab(PanelTab* tab) {
  if (tab == nullptr || tabCount_ >= kMaxPanelTabs) return -1;
  tabs_[static_cast<size_t>(tabCount_)] = tab;
  return tabCount_++;
}

// Keeps the current size and works out the position again from the present screen height.
void UnitPanel::Dock() {
  const int32_t h = ScreenHeight();
  const WidgetRect r = Rect();
  SetRect(KeepInsideScreen({2, h - 34 - r.Height(), 2 + r.Width(), h - 34}));
}

// Makes the tab current, runs its callback, and only then lays out the strip, so what the callback
// changes in the tab is taken into the layout. An index outside the added tabs returns -1 and
// changes nothing.
int UnitPanel::SelectTab(int index) {
  if (index < 0 || index >= tabCount_) return -1;
  currentTab_ = index;
  RunTabCallback();
  const PanelTab& tab = *tabs_[static_cast<size_t>(index)];
  const int filled = LayoutStrip(tab, false);
  // Cells are 35 pixels apart and the last gap is dropped: 4 filled cells take 137 pixels. With
  // none filled the result is -3, and 102 stands in for it.
  int32_t n = 35 * filled - 3;
  if (n < 3) n = 102;
  // The width never falls below 195, room for the second list with its arrows and 6 pixels on
  // either side. Four cells give 195 and a shift of 29; six give 207 + 12 = 219 and a shift of 6.
  const int32_t width = std::max<int32_t>(n, 183) + 12;
  const int32_t h = ScreenHeight();
  SetRect(KeepInsideScreen({2, h - 34 - Rect().Height(), 2 + width, h - 34}));
  const int32_t shift = (width - n) / 2;
  for (int k = 0; k < kPanelTabCells; ++k) {
    IconButton* b = grid_[static_cast<size_t>(k)];
    // This move is relative to where LayoutStrip left the cells, so it must follow that call and
    // run once for each layout.
    if (b->IsVisible()) b->MoveBy(shift, 0);
  }
  for (int i = 0; i < 4; ++i) secondList_[static_cast<size_t>(i)]->SetRect({29 + 35 * i, 245, 61 + 35 * i, 277});
  arrows_[kArrowSecondBack]->SetRect({6, 245, 26, 277});
  arrows_[kArrowSecondForward]->SetRect({169, 245, 189, 277});
  ShowLists(tab);
  ShowArrows(tab);
  ShowQueueProgressOn(1, secondList_[0]);
  return index;
}

void UnitPanel::SetQueueProgress(int list, float value) {
  PanelTab* tab = GetTab(currentTab_);
  if (tab == nullptr || (list != 0 && list != 1)) return;
  tab->SetProgress(list, value);
  // The progress belongs to the entry at the head of list 1, which the first button shows only
  // while the list is not scrolled; otherwise the button gets -1.
  secondList_[0]->progress = tab->GetList(1).scroll == 0 ? value : -1.0f;
}

int UnitPanel::ShowDocked(bool show) {
  if (show) {
    Dock();
    Show(true);
  } else {
    Show(false);
  }
  return 1;
}

// Paints from back to front: frame, background band, values, then child widgets. A null origin
// means the panel's rectangle is used as it stands.
int UnitPanel::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float x0 = static_cast<float>(r.x0);
  // The background is drawn at least 196 pixels wide, one more than the narrowest panel that
  // SelectTab makes.
  const float x1 = static_cast<float>(std::max(r.x1, r.x0 + 196));
  const float y0 = static_cast<float>(r.y0);
  crSetTexture(frame_, 0);
  DrawTexturedQuad(x0, x1, y0 + 35.0f, y0 + 291.0f, 0.11328f, 0.88671f, 0.0f, 1.0f, false);
  DrawBackgroundBand(backgrounds_, x0, x1, y0 - 5.0f, y0 + 59.0f);

  const UiFont font = PlainFont(1);
  const int line = static_cast<int>(LineHeight(font)) + 2;
  const int top = r.y0 + 38;
  const int ix0 = r.x0;
  const int icons = GetGameState().interfaceTextures[0];
  const ArgbColor iconColour = GetHudColor(kEntityIconsColor);
  const ArgbColor param = GetHudColor(kEntityParamColor);
  char text[64];
  const char* name = InfoText(1);
  // Text 1 is preferred as the title; text 0 serves when it is null or empty.
  if (name == nullptr || name[0] == '\0') name = InfoText(0);
  if (name != nullptr) {
    const int width = static_cast<int>(TextWidth(font, name));
    DrawText(font, ix0 + (static_cast<int>(x1 - x0) - width) / 2, top + 6, name, GetHudColor(kEntityTypeColor));
  }
  auto row = [&](int x, int y, int icon, const char* value) {
    DrawParamIcon(icons, x, y + 1, iconColour, icon);
    DrawText(font, x + 12, y, value, param);
  };
  int y = top + line + 11;
  std::snprintf(text, sizeof(text), "%d / %d", InfoValue(0), InfoValue(1));
  row(ix0 + 10, y, 0, text);
  // A negative first value stands for an unknown pair and prints question marks in place of both
  // numbers.
  if (InfoValue(4) < 0) {
    std::snprintf(text, sizeof(text), "?\? / ?\?");
  } else {
    std::snprintf(text, sizeof(text), "%d / %d", InfoValue(4), InfoValue(5));
  }
  row(ix0 + 10, y + line, 1, text);
  if (InfoValue(2) < 0) {
    std::snprintf(text, sizeof(text), "?\? / ?\?");
  } else {
    std::snprintf(text, sizeof(text), "%d / %d", InfoValue(2), InfoValue(3));
  }
  row(ix0 + 10, y + 2 * line, 2, text);
  std::snprintf(text, sizeof(text), "%d", InfoValue(11));
  row(ix0 + 120, y, 6, text);
  if (InfoValue(23) < 0) {
    // The backslash keeps the two question marks and the bracket from being read as a trigraph.
    std::snprintf(text, sizeof(text), "%d (?\?)", InfoValue(10));
  } else {
    std::snprintf(text, sizeof(text), "%d (%d)", InfoValue(10), InfoValue(23));
  }
  row(ix0 + 120, y + line, 5, text);
  // The third line of the right column goes to the first optional row that applies: without value
  // 7, value 9 moves up into its place.
  int next = y + 2 * line;
  if (InfoValue(7) > 0) {
    std::snprintf(text, sizeof(text), "%d / %d", InfoValue(8), InfoValue(7));
    row(ix0 + 120, next, 3, text);
    next += line;
  }
  if (InfoValue(9) > 0) {
    std::snprintf(text, sizeof(text), "%d", InfoValue(9));
    row(ix0 + 120, next, 7, text);
  }
  DrawText(font, ix0 + 11, r.y0 + 142, Texts().Get("i_attacknum"), param);
  static constexpr int kAttackX[3] = {12, 42, 71};
  // Values 13 to 18 fill two rows of three: i = 4 shows value 17 at x 42, y 215.
  for (int i = 0; i < 6; ++i) {
    std::snprintf(text, sizeof(text), "%d", InfoValue(13 + i));
    DrawText(font, ix0 + kAttackX[i % 3], r.y0 + (i < 3 ? 180 : 215), text, param);
  }
  const char* armor = Texts().Get("i_armor");
  DrawText(font, ix0 + 101 + (86 - static_cast<int>(TextWidth(font, armor))) / 2, r.y0 + 130, armor, param);
  // The armour values as the panel has always shown them: the front value twice.
  static constexpr struct {
    int x, y, value;
  } kArmour[5] = {{103, 180, 20}, {135, 180, 22}, {166, 180, 20}, {135, 145, 19}, {135, 215, 21}};
  for (const auto& a : kArmour) {
    std::snprintf(text, sizeof(text), "%d", InfoValue(a.value));
    DrawText(font, ix0 + a.x, r.y0 + a.y, text, param);
  }
  // Children hold positions relative to the panel, so they get its corner as their origin. They
  // are drawn last to lie over the background.
  const WidgetPoint client{r.x0, r.y0};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 1;
}

// ---------------------------------------------------------------- service panel

ServicePanel::ServicePanel(int infoMode, const WidgetRect& rect) : ActionPanel(infoMode, false) {
  SetRect(KeepInsideScreen(CentredBox(rect, 256, 48)));
  MakeStripButtons();
  LoadIcons(GetWindowManager().GetSkinDir(), "icons");
}

// Loads five icon sheets, named by appending 0 to 4 to the base: "icons0" to "icons4".
void ServicePanel::LoadIcons(const char* directory, const char* base) {
  for (int i = 0; i < 5; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s%d", base, i);
    sheets_[static_cast<size_t>(i)] = GetUiTexture(directory, name, kInterfaceGroup);
  }
}

void ServicePanel::ReloadSkin() {
  // Cleared first, so that the new skin's layout is not loaded over the old entries.
  layout_.Clear();
  layout_.Load(GetWindowManager().GetSkinDir(), "sidebar.def");
  LoadIcons(GetWindowManager().GetSkinDir(), "icons");
}

int ServicePanel::AddTab(PanelTab* tab) {
  if (tab == nullptr || tabCount_ >= kMaxPanelTabs) return -1;
  tabs_[static_cast<size_t>(tabCount_)] = tab;
  return tabCount_++;
}

int ServicePanel::SelectTab(int index) {
  if (index < 0 || index >= tabCount_) return -1;
  currentTab_ = index;
  RunTabCallback();
  const int filled = LayoutStrip(*tabs_[static_cast<size_t>(index)], true);
  // The strip is resized about its present centre: 3 filled cells make 102 pixels, which around a
  // centre of 400 gives 349..451. An empty tab gives width 0 rather than -3.
  const int32_t width = std::max(35 * filled - 3, 0);
  const WidgetRect r = Rect();
  const int32_t cx = (r.x0 + r.x1) / 2;
  SetRect(KeepInsideScreen({cx - width / 2, r.y0, cx - width / 2 + width, r.y1}));
  Show(true);
  return index;
}

// Places the panel anew on each visible draw, so its position follows the status bars currently
// listed. If several bars match the target, the last one is used.
int ServicePanel::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const StatusBarRect* found = nullptr;
  for (int i = 0; i < StatusBarRectCount(); ++i) {
    const StatusBarRect* bar = GetStatusBarRect(i);
    if (bar != nullptr && bar->entity != nullptr && EntityOf(bar->entity)->Id() == static_cast<EntityID>(targetId)) found = bar;
  }
  const WidgetRect r = Rect();
  const int32_t w = r.Width();
  const int32_t h = r.Height();
  if (found == nullptr) {
    // Out of sight (and out of reach of the pointer) until the target's bar is drawn again.
    const int32_t y = r.y0 >= kOutOfSight ? r.y0 : r.y0 + kOutOfSight;
    SetRect({r.x0, y, r.x0 + w, y + h});
  } else {
    const int32_t cx = found->x + found->w / 2;
    const int32_t bottom = found->y + found->h;
    SetRect(KeepInsideScreen({cx - w / 2, bottom + 16, cx - w / 2 + w, bottom + 16 + h}));
  }
  // Rect() is read again because the panel has just been moved; r still holds the old place.
  const WidgetRect placed = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const WidgetPoint client{placed.x0, placed.y0};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  WindowManager& wm = GetWindowManager();
  // The panel may have moved under a resting pointer, so the hover is worked out again here. The
  // tooltip flag is off for that one call and then gets its former value back.
  const bool hide = wm.HidesTooltipOnHover();
  wm.SetHideTooltipOnHover(false);
  wm.UpdateHover();
  wm.SetHideTooltipOnHover(hide);
  return 1;
}

}  // namespace kvz
