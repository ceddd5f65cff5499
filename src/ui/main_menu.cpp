// The main menu's callback registry, builder, showing and hiding; see main_menu.h.
#include "ui/main_menu.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/text_database.h"
#include "render/renderer.h"
#include "platform/sys.h"
#include "ui/bound_file.h"
#include "ui/edit_boxes.h"
#include "ui/menu_callbacks.h"
#include "ui/menu_lists.h"
#include "ui/menu_slider.h"
#include "ui/text_widgets.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

namespace mc = defkw::menu;

// Textures of "texture" entries come from this folder, in the texture group kept for the
// program's whole run.
constexpr const char* kMenuTextureFolder = "data\\game";
constexpr uint32_t kMenuTextureGroup = 0x80000000u;

std::vector<MenuCallback>& Registry() {
  static std::vector<MenuCallback> registry;
  return registry;
}

// A screen position or size from the file: the number times the scale of its axis, truncated.
int32_t Scaled(float value, float scale) {
  const double product = static_cast<double>(static_cast<float>(value * scale));
  if (!std::isfinite(product)) return 0;
  if (product >= 1e9) return 1000000000;
  if (product <= -1e9) return -1000000000;
  return static_cast<int32_t>(product);
}

// Parameter `index` of a command as a float, 0 when it is not a number.
float NumberParam(const DefCommand& command, int index) {
  const DefToken& token = command.Param(index);
  if (!token.IsNum()) return 0.0f;
  const float value = token.AsFloat();
  return std::isfinite(value) ? value : 0.0f;
}

const char* StringParam(const DefCommand& command, int index) {
  const DefToken& token = command.Param(index);
  return token.IsStr() ? token.CStr() : nullptr;
}

// ---------------------------------------------------------------- builders

class MenuEntryBuilder;
MenuEntryBuilder* FindEntry(std::string_view name);

class MenuEntryBuilder {
 public:
  MenuEntryBuilder(int kind, DefBlock* block) : kind_(kind), block_(block) {
    const char* name = block->Param(0).IsStr() ? block->Param(0).CStr() : "";
    name_ = name;
  }
  virtual ~MenuEntryBuilder() {
    // A kept widget that was never handed out goes with its builder unless the menu keeps it.
    if (kept_ && !taken_) delete kept_;
  }
  MenuEntryBuilder(const MenuEntryBuilder&) = delete;
  MenuEntryBuilder& operator=(const MenuEntryBuilder&) = delete;

  virtual void Link() {}
  virtual Widget* TakeWidget() {
    if (!kept_ || taken_) return nullptr;
    taken_ = true;
    return kept_;
  }
  virtual Widget* PeekWidget() { return kept_; }

  int Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  // Hands the untaken kept widget over to another owner.
  Widget* ReleaseKept() {
    if (!kept_ || taken_) return nullptr;
    taken_ = true;
    return kept_;
  }

 protected:
  DefCommand* Find(int command) { return block_->FindNextCommand(command); }

  // A number the builder needs: 0 with a log line when the block lacks it.
  float RequiredNumber(int command) {
    DefCommand* found = Find(command);
    if (!found || !found->Param(0).IsNum()) {
      LogGeneral("main menu: \"%s\" has no number for %s; 0 is used\n", name_.c_str(),
                 MenuGrammar().Commands()[static_cast<size_t>(command)].keyword.c_str());
      return 0.0f;
    }
    return NumberParam(*found, 0);
  }
  float OptionalNumber(int command, float absent) {
    DefCommand* found = Find(command);
    return found && found->Param(0).IsNum() ? NumberParam(*found, 0) : absent;
  }
  const char* OptionalString(int command) {
    DefCommand* found = Find(command);
    return found ? StringParam(*found, 0) : nullptr;
  }
  // (0, 0) to the scaled "x_size" and "y_size".
  WidgetRect SizeRect() {
    const MainMenuState& m = GetMainMenu();
    return {0, 0, Scaled(RequiredNumber(mc::kXSize), m.scaleX), Scaled(RequiredNumber(mc::kYSize), m.scaleY)};
  }

  // Every occurrence of a repeated command, in the rotating order of the block's search.
  template <typename F>
  void ForEach(int command, F&& f) {
    DefCommand* first = Find(command);
    if (!first) return;
    DefCommand* c = first;
    do {
      f(*c);
      c = Find(command);
    } while (c && c != first);
  }

  // The callback the command names, with the peeked widgets of its further names as arguments;
  // none when any name fails.
  MenuCallbackCall ResolveCallback(int command) {
    DefCommand* found = Find(command);
    if (!found || found->paramCount < 1) return {};
    const char* name = StringParam(*found, 0);
    const MenuCallback* callback = name ? FindMenuCallback(name) : nullptr;
    if (!callback) return {};
    std::vector<Widget*> arguments;
    for (int i = 1; i < found->paramCount; ++i) {
      const char* argument = StringParam(*found, i);
      MenuEntryBuilder* entry = argument ? FindEntry(argument) : nullptr;
      Widget* widget = entry ? entry->PeekWidget() : nullptr;
      if (!widget) return {};
      arguments.push_back(widget);
    }
    return MenuCallbackCall(callback->function, std::move(arguments));
  }

  // The text of a key of the text database.
  static const char* Text(const char* key) { return Texts().Get(key ? key : ""); }

  // Tooltip, help text and colour, enter and leave callbacks, and the pictures and texts of
  // the "graphic" commands as children.
  void ApplyCommon(MenuItem& widget) {
    if (const char* caption = OptionalString(mc::kCaption)) widget.SetTooltip(Text(caption));
    if (const char* help = OptionalString(mc::kHelp)) widget.SetHelpText(Text(help));
    const char* helpColor = OptionalString(mc::kHelpColor);
    widget.SetHelpColor(helpColor ? ParseMenuColor(helpColor) : kDefaultHelpColor);
    widget.enterCallback = ResolveCallback(mc::kEnterCb);
    widget.leaveCallback = ResolveCallback(mc::kLeaveCb);
    const MainMenuState& m = GetMainMenu();
    ForEach(mc::kGraphic, [&](DefCommand& c) {
      const char* name = StringParam(c, 2);
      MenuEntryBuilder* entry = name ? FindEntry(name) : nullptr;
      if (!entry || (entry->Kind() != mc::kBlockTexture && entry->Kind() != mc::kBlockText)) return;
      Widget* child = entry->TakeWidget();
      if (!child) return;
      child->MoveBy(Scaled(NumberParam(c, 0), m.scaleX), Scaled(NumberParam(c, 1), m.scaleY));
      widget.AddChild(child);
    });
  }

  void ApplyColors(ArgbColor& normal, ArgbColor& active) {
    if (const char* c = OptionalString(mc::kColor)) normal = ParseMenuColor(c);
    if (const char* c = OptionalString(mc::kColorAct)) active = ParseMenuColor(c);
  }

  // "center_x", "center_y" and "font_size" of lists, fields and texts.
  void ApplyAnchors(uint32_t& alignment) {
    if (const char* x = OptionalString(mc::kCenterX)) {
      alignment = (alignment & ~7u) | (static_cast<uint32_t>(ParseHorizontalAnchor(x)) & 7u);
    }
    if (const char* y = OptionalString(mc::kCenterY)) {
      alignment = (alignment & ~(7u << 3)) | ((static_cast<uint32_t>(ParseVerticalAnchor(y)) & 7u) << 3);
    }
  }
  bool FontSize(float& x, float& y) {
    DefCommand* found = Find(mc::kFontSize);
    if (!found) return false;
    const MainMenuState& m = GetMainMenu();
    x = NumberParam(*found, 0) * m.scaleX;
    y = NumberParam(*found, 1) * m.scaleY;
    return true;
  }

  // save\config\<default> when the block names a plain file there.
  bool BoundPath(std::string& path) {
    const char* name = OptionalString(mc::kDefault);
    return name && ConfigFilePath(name, path);
  }

  Widget* kept_ = nullptr;
  bool taken_ = false;

 private:
  int kind_;
  DefBlock* block_;
  std::string name_;
};

class MenuPageEntryBuilder : public MenuEntryBuilder {
 public:
  explicit MenuPageEntryBuilder(DefBlock* block) : MenuEntryBuilder(mc::kBlockMenu, block) {
    const MainMenuState& m = GetMainMenu();
    const int32_t x0 = Scaled(RequiredNumber(mc::kXPoz), m.scaleX);
    const int32_t y0 = Scaled(RequiredNumber(mc::kYPoz), m.scaleY);
    const WidgetRect size = SizeRect();
    const WidgetRect rect{x0, y0, x0 + size.x1, y0 + size.y1};
    kept_ = Name() == kMainMenuEntry ? new RootMenuPage(rect) : new MenuPage(rect);
  }

  void Link() override {
    auto* page = static_cast<MenuPage*>(kept_);
    if (!page) return;
    ApplyCommon(*page);
    const MainMenuState& m = GetMainMenu();
    ForEach(mc::kItem, [&](DefCommand& c) {
      const char* name = StringParam(c, 2);
      MenuEntryBuilder* entry = name ? FindEntry(name) : nullptr;
      if (!entry || entry->Kind() < mc::kBlockSubmenu) return;
      Widget* item = entry->TakeWidget();
      if (!item) return;
      item->MoveBy(Scaled(NumberParam(c, 0), m.scaleX), Scaled(NumberParam(c, 1), m.scaleY));
      if (auto* back = dynamic_cast<BackItem*>(item)) back->page = page;
      page->AddChild(item);
    });
  }
};

// Pictures and texts: a new widget for every placement.
class StaticEntryBuilder : public MenuEntryBuilder {
 public:
  StaticEntryBuilder(int kind, DefBlock* block) : MenuEntryBuilder(kind, block) {}

  Widget* TakeWidget() override {
    if (Kind() == mc::kBlockTexture) {
      auto* picture = new PictureFrame(SizeRect());
      if (const char* file = OptionalString(mc::kFile)) {
        picture->SetTexture(crTGet(kMenuTextureFolder, file, kMenuTextureGroup));
      } else {
        picture->SetTexture(-1);
      }
      ApplyColors(picture->normalColor, picture->activeColor);
      return picture;
    }
    const char* key = OptionalString(mc::kString);
    auto* label = new TextLabel(SizeRect(), key ? Text(key) : nullptr);
    ApplyColors(label->color, label->activeColor);
    uint32_t alignment = static_cast<uint32_t>(label->HorizontalAnchor()) |
                         (static_cast<uint32_t>(label->VerticalAnchor()) << 3);
    ApplyAnchors(alignment);
    label->SetAlignment(static_cast<int>(alignment & 7u), static_cast<int>((alignment >> 3) & 7u));
    FontSize(label->scaleX, label->scaleY);
    return label;
  }
  Widget* PeekWidget() override { return nullptr; }
};

class SubmenuEntryBuilder : public MenuEntryBuilder {
 public:
  explicit SubmenuEntryBuilder(DefBlock* block) : MenuEntryBuilder(mc::kBlockSubmenu, block) {}

  Widget* TakeWidget() override {
    const char* target = OptionalString(mc::kMenuId);
    MenuEntryBuilder* entry = target ? FindEntry(target) : nullptr;
    auto* page = entry ? dynamic_cast<MenuPage*>(entry->PeekWidget()) : nullptr;
    // The main page is never opened over another page: it is the bottom of every chain of
    // pages (a link to it would also count it as owned by a page it owns).
    if (!page || dynamic_cast<RootMenuPage*>(page)) return nullptr;
    auto* item = new SubmenuItem(SizeRect(), page);
    ApplyCommon(*item);
    return item;
  }
  Widget* PeekWidget() override { return nullptr; }
};

class BackEntryBuilder : public MenuEntryBuilder {
 public:
  explicit BackEntryBuilder(DefBlock* block) : MenuEntryBuilder(mc::kBlockBack, block) {}
  Widget* TakeWidget() override {
    auto* item = new BackItem(SizeRect(), nullptr);
    ApplyCommon(*item);
    return item;
  }
  Widget* PeekWidget() override { return nullptr; }
};

class ButtonEntryBuilder : public MenuEntryBuilder {
 public:
  explicit ButtonEntryBuilder(DefBlock* block) : MenuEntryBuilder(mc::kBlockButton, block) {}
  Widget* TakeWidget() override {
    auto* item = new ButtonItem(SizeRect());
    item->execCallback = ResolveCallback(mc::kExecCb);
    ApplyCommon(*item);
    return item;
  }
  Widget* PeekWidget() override { return nullptr; }
};

class ListEntryBuilder : public MenuEntryBuilder {
 public:
  ListEntryBuilder(int kind, DefBlock* block) : MenuEntryBuilder(kind, block) {
    const int capacity = ListCapacity();
    if (kind == mc::kBlockChoose) {
      const int32_t margin = Scaled(RequiredNumber(mc::kXOffset), GetMainMenu().scaleX);
      kept_ = new ChooseItem(SizeRect(), margin, capacity);
      return;
    }
    auto* listing = new ListingItem(SizeRect(), capacity);
    kept_ = listing;
    // Line heights are raw pixels; "max_item_size" comes after "y_size_max" and wins.
    if (DefCommand* c = Find(mc::kYSizeMin)) listing->minRowHeight = static_cast<int>(NumberParam(*c, 0));
    if (DefCommand* c = Find(mc::kYSizeMax)) listing->maxRowHeight = static_cast<int>(NumberParam(*c, 0));
    if (const char* c = OptionalString(mc::kColorSel)) listing->chosenColor = ParseMenuColor(c);
    if (const char* c = OptionalString(mc::kColorActSel)) listing->chosenHoveredColor = ParseMenuColor(c);
    if (DefCommand* c = Find(mc::kMaxItemSize)) listing->maxRowHeight = static_cast<int>(NumberParam(*c, 0));
  }

  void Link() override {
    auto* list = static_cast<MenuList*>(kept_);
    if (!list) return;
    list->selectCallback = ResolveCallback(mc::kSelectCb);
    ApplyCommon(*list);
    ApplyAnchors(list->alignment);
    FontSize(list->scaleX, list->scaleY);
    ApplyColors(list->normalColor, list->activeColor);
    ForEach(mc::kList, [&](DefCommand& c) {
      if (const char* text = StringParam(c, 0)) list->AddItem(text);
    });
    if (const char* value = OptionalString(mc::kDefaultVal)) list->ChooseMatching(value);
    std::string path;
    if (BoundPath(path)) list->BindFile(path.c_str());
  }

 private:
  int ListCapacity() {
    const float capacity = OptionalNumber(mc::kListsMax, static_cast<float>(kDefaultListCapacity));
    // More entries than a menu list can show is no capacity a file means.
    if (!(capacity >= 0.0f)) return 0;
    return capacity > 4096.0f ? 4096 : static_cast<int>(capacity);
  }
};

class SliderEntryBuilder : public MenuEntryBuilder {
 public:
  explicit SliderEntryBuilder(DefBlock* block) : MenuEntryBuilder(mc::kBlockSlider, block) {
    const WidgetRect rect = SizeRect();
    const float minimum = RequiredNumber(mc::kMinVal);
    const float maximum = RequiredNumber(mc::kMaxVal);
    const float step = RequiredNumber(mc::kStep);
    const char* direction = OptionalString(mc::kSmer);
    const int32_t vertical = direction && std::string_view(direction) == "y" ? 1 : 0;
    kept_ = new MenuSlider(rect, minimum, maximum, step, vertical);
  }

  void Link() override {
    auto* slider = static_cast<MenuSlider*>(kept_);
    slider->changeCallback = ResolveCallback(mc::kSelectCb);
    ApplyCommon(*slider);
    ApplyColors(slider->color, slider->activeColor);
    if (const char* value = OptionalString(mc::kDefaultVal)) {
      slider->SetValue(static_cast<float>(platform::StrToDoubleC(value, nullptr)));
    }
    std::string path;
    if (BoundPath(path)) slider->BindFile(path.c_str());
  }
};

class EditEntryBuilder : public MenuEntryBuilder {
 public:
  explicit EditEntryBuilder(DefBlock* block) : MenuEntryBuilder(mc::kBlockEdit, block) {
    kept_ = new EditItem(SizeRect());
  }

  void Link() override {
    auto* edit = static_cast<EditItem*>(kept_);
    edit->changeCallback = ResolveCallback(mc::kSelectCb);
    ApplyCommon(*edit);
    ApplyAnchors(edit->alignment);
    FontSize(edit->scaleX, edit->scaleY);
    ApplyColors(edit->normalColor, edit->editingColor);
    if (const char* value = OptionalString(mc::kDefaultVal)) edit->SetText(value);
    std::string path;
    if (BoundPath(path)) edit->BindFile(path.c_str());
  }
};

std::vector<std::unique_ptr<MenuEntryBuilder>>& Builders() {
  static std::vector<std::unique_ptr<MenuEntryBuilder>> builders;
  return builders;
}

MenuEntryBuilder* FindEntry(std::string_view name) {
  for (auto& builder : Builders()) {
    if (builder->Name() == name) return builder.get();
  }
  return nullptr;
}

std::unique_ptr<MenuEntryBuilder> MakeBuilder(DefBlock* block) {
  const int kind = block->KeywordIndex();
  switch (kind) {
    case mc::kBlockMenu:
      return std::make_unique<MenuPageEntryBuilder>(block);
    case mc::kBlockTexture:
    case mc::kBlockText:
      return std::make_unique<StaticEntryBuilder>(kind, block);
    case mc::kBlockSubmenu:
      return std::make_unique<SubmenuEntryBuilder>(block);
    case mc::kBlockBack:
      return std::make_unique<BackEntryBuilder>(block);
    case mc::kBlockChoose:
    case mc::kBlockListing:
      return std::make_unique<ListEntryBuilder>(kind, block);
    case mc::kBlockSlider:
      return std::make_unique<SliderEntryBuilder>(block);
    case mc::kBlockEdit:
      return std::make_unique<EditEntryBuilder>(block);
    case mc::kBlockButton:
      return std::make_unique<ButtonEntryBuilder>(block);
    default:
      return nullptr;
  }
}

// "build 131" in the bottom right corner of the screen, measured in built-in font 2.
void AddVersionLabel(MenuPage& page) {
  const int previous = crSetFont(2);
  crSetTextSize(-1.0f, -1.0f, 4.0f);
  const auto w = static_cast<int32_t>(crTextWidth(kVersionText));
  const auto h = static_cast<int32_t>(crTextHeight(nullptr));
  if (previous >= 0) crSetFont(previous);
  const int32_t width = ScreenWidth(), height = ScreenHeight();
  auto* label = new TextLabel({width - w - 8, height - h - 1, width - 8, height - 1}, kVersionText);
  // One colour whether or not the pointer is over the page (which lights every label on it).
  label->color = kVersionColor;
  label->activeColor = kVersionColor;
  page.AddChild(label);
}

// Takes every page of the build down together: the links between pages may form cycles that
// counting references alone never frees. Pages mid-destruction (negative count) finish on
// their own.
void TearDownPages(const std::vector<MenuPage*>& pages) {
  for (MenuPage* page : pages) {
    if (page->References() < 0) continue;
    while (page->GetChildCount() > 0) page->RemoveChildAt(page->GetChildCount() - 1, true);
  }
  for (MenuPage* page : pages) {
    if (page->References() >= 0 && page->Release()) delete page;
  }
}

}  // namespace

// ---------------------------------------------------------------- registry

void RegisterMenuCallback(const char* name, MenuCallbackFunction function, int32_t argumentCount) {
  Registry().push_back(MenuCallback{name ? name : "", argumentCount, function});
}

const MenuCallback* FindMenuCallback(std::string_view name) {
  for (const MenuCallback& callback : Registry()) {
    if (callback.name == name) return &callback;
  }
  return nullptr;
}

const std::vector<MenuCallback>& MenuCallbackRegistry() { return Registry(); }

void ClearMenuCallbacks() {
  Registry().clear();
  Registry().shrink_to_fit();
}

// ---------------------------------------------------------------- the root page

RootMenuPage::~RootMenuPage() {
  // However the page goes (a window closed at exit, a page deleted over it), the menu is gone.
  MainMenuState& m = GetMainMenu();
  if (m.page == this) {
    m.page = nullptr;
    m.shown = false;
  }
  // Own items first, so their links let go of the pages before the pages are taken down.
  while (GetChildCount() > 0) RemoveChildAt(GetChildCount() - 1, true);
  for (Widget* widget : kept_) delete widget;
  kept_.clear();
  std::vector<MenuPage*> pages;
  pages.swap(pages_);
  TearDownPages(pages);
}

void RootMenuPage::HoldPage(MenuPage* page) {
  page->AddRef();
  pages_.push_back(page);
}

// ---------------------------------------------------------------- conversions

ArgbColor ParseMenuColor(std::string_view text) {
  std::string digits(text);
  const uint32_t value = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
  return (value & 0xff000000u) == 0 ? (value | 0xff000000u) : value;
}

int ParseHorizontalAnchor(std::string_view text) {
  if (text == "left") return 1;
  if (text == "right") return 2;
  if (text == "global_left") return 3;
  if (text == "global_right") return 4;
  return 0;
}

int ParseVerticalAnchor(std::string_view text) {
  if (text == "up") return 1;
  if (text == "down") return 2;
  if (text == "global_up") return 3;
  if (text == "global_down") return 4;
  return 0;
}

// ---------------------------------------------------------------- building

MainMenuState& GetMainMenu() {
  static MainMenuState state;
  return state;
}

namespace {

// The build from a reader whose file or text was loaded with `loadResult`.
MenuPage* BuildFromReader(std::unique_ptr<DefReader> reader, int loadResult) {
  MainMenuState& m = GetMainMenu();
  m.building = true;
  m.scaleX = static_cast<float>(ScreenWidth()) / 1024.0f;
  m.scaleY = static_cast<float>(ScreenHeight()) / 1024.0f;

  bool loaded = false;
  if (loadResult != 0) {
    LogGeneral("main menu:syntax error %s\n", reader->GetErrorText());
  } else if (reader->Validate() != 0) {
    LogGeneral("main menu:lexical error %s\n", reader->GetErrorText());
  } else {
    loaded = true;
  }

  std::vector<std::unique_ptr<MenuEntryBuilder>>& builders = Builders();
  if (loaded) {
    for (int32_t i = 0; i < reader->GetBlockCount(); ++i) {
      if (auto builder = MakeBuilder(reader->GetBlock(i))) builders.push_back(std::move(builder));
    }
    for (size_t i = 0; i < builders.size(); ++i) builders[i]->Link();
  }

  MenuPage* result = nullptr;
  MenuEntryBuilder* main = FindEntry(kMainMenuEntry);
  if (main && main->Kind() == mc::kBlockMenu) result = static_cast<MenuPage*>(main->TakeWidget());
  auto* root = dynamic_cast<RootMenuPage*>(result);
  if (result) AddVersionLabel(*result);

  // What no page placed lives as long as the menu: callbacks may name it as an argument.
  std::vector<MenuPage*> pages;
  for (auto& builder : builders) {
    Widget* orphan = builder->ReleaseKept();
    if (!orphan) continue;
    if (auto* page = dynamic_cast<MenuPage*>(orphan)) {
      if (root) {
        root->HoldPage(page);
      } else {
        page->AddRef();
        pages.push_back(page);
      }
    } else if (root) {
      root->KeepWidget(orphan);
    } else {
      delete orphan;
    }
  }
  if (!root) TearDownPages(pages);

  ClearMenuCallbacks();
  builders.clear();
  reader.reset();
  m.building = false;
  return result;
}

}  // namespace

MenuPage* BuildMainMenu() {
  auto reader = std::make_unique<DefReader>();
  reader->SetMenuGrammar();
  const int loaded = reader->Load(kMenuFile);
  return BuildFromReader(std::move(reader), loaded);
}

MenuPage* BuildMainMenuFromText(std::string_view text) {
  auto reader = std::make_unique<DefReader>();
  reader->SetMenuGrammar();
  const int loaded = reader->LoadText(text);
  return BuildFromReader(std::move(reader), loaded);
}

// ---------------------------------------------------------------- showing

void RegisterMenuCallbacks() {
  MainMenuState& m = GetMainMenu();
  if (m.page || m.building) return;
  RegisterAllMenuCallbacks();
  MenuPage* page = BuildMainMenu();
  m.page = page;
  if (!page) {
    LogGeneral("main menu:no main menu created main menu file is invalid or not found\n");
    Widget* none = nullptr;
    MenuFinalExit(nullptr, &none);
    return;
  }
  page->closesOnEsc = false;
}

void ShowMainMenu() {
  MainMenuState& m = GetMainMenu();
  if (m.shown) return;
  RegisterMenuCallbacks();
  if (m.page) m.page->Open(nullptr);
}

namespace {

// The page shown on top of the main page: the one whose covered chain leads down to it; the main
// page itself when nothing is open over it.
MenuPage* TopPageOver(MenuPage* page) {
  Widget* top = page;
  while (top->Parent() != nullptr) top = top->Parent();
  return dynamic_cast<MenuPage*>(top);
}

}  // namespace

bool CloseTopMenuPage() {
  MainMenuState& m = GetMainMenu();
  if (!m.shown || m.page == nullptr) return false;
  MenuPage* top = TopPageOver(m.page);
  if (top == nullptr || top == m.page) return false;
  PlayMenuClick();
  top->Close();
  return true;
}

void HideMainMenu() {
  MainMenuState& m = GetMainMenu();
  if (!m.shown || m.page == nullptr) return;
  // A page left open over the main page stayed on the screen, and took clicks, over the mission
  // that the main page's leave had let run again.
  for (int depth = 0; depth < 64; ++depth) {
    MenuPage* top = TopPageOver(m.page);
    if (top == nullptr || top == m.page) break;
    top->Close();
  }
  m.page->Close();
}

void ForgetMainMenu(bool deleteWindow) {
  MainMenuState& m = GetMainMenu();
  MenuPage* page = m.page;
  // A menu that is not shown runs no callback, so no load or start can be inside it: it goes.
  // Kept, it was lost: a quick load after the menu over a mission was left with "Resume" gave
  // up the whole built menu, and the next Esc built another.
  const bool idle = page != nullptr && !m.shown && page->Parent() == nullptr && GetWindowManager().IndexOf(page) < 0;
  m.page = nullptr;
  m.shown = false;
  if (!(deleteWindow || idle) || !page) return;
  // The page shows either as a window itself or covered by the pages opened over it.
  Widget* top = page;
  while (top->Parent()) top = top->Parent();
  WindowManager& wm = GetWindowManager();
  if (wm.IndexOf(top) >= 0) {
    wm.RemoveWindow(top, true);
  } else if (top == page) {
    delete page;
  }
}

void ResetMainMenu() {
  MainMenuState& m = GetMainMenu();
  if (m.page) ForgetMainMenu(true);
  ClearMenuCallbacks();
  Builders().clear();
  m = MainMenuState();
}

}  // namespace kvz
