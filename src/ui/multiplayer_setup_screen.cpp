// The multiplayer setup screen's widgets: see multiplayer_setup_screen.h.
#include "ui/multiplayer_setup_screen.h"

#include <algorithm>
#include <cstdio>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "net/map_description.h"
#include "net/net_services.h"
#include "net/player_files.h"
#include "net/setup_model.h"
#include "render/font.h"
#include "ui/edit_boxes.h"
#include "ui/icon_button.h"
#include "ui/list_box.h"
#include "ui/menu_widgets.h"
#include "ui/message_list.h"
#include "ui/text_widgets.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Builds the setup screen's widgets from a SetupModel and hands the player's actions back to it.
// Rebuild makes the chat field once and calls Refresh, which compares the model's revision, notice
// and chat length with what was last shown and updates just those parts. A new revision throws
// away content_ and builds it afresh, so no pointer to a widget in it may be kept across a
// Refresh. The static callbacks get the screen as their second argument, take a row or position
// from the widget's tag where one is needed and call the model; the result shows with the next
// Refresh.
constexpr int kRows = 8;
// The flags texture in quarters: 0 and 1 the alliances, 2 the kick button.
constexpr IconId kQuarter = 0x03000000u;
constexpr IconId kKickCell = kQuarter | 2u;
// A whole texture as an icon.
constexpr IconId kWholeTexture = 0x04000000u;
constexpr int kChatFontSlot = kFontSlotNormal;

// The cast cuts off the fraction: 0.03 of a width of 1024 is 30.72 and gives 30.
int Frac(int size, double f) { return static_cast<int>(f * size); }

bool ChatBreak(char c) { return c == ' ' || c == ',' || c == ';' || c == ':'; }

template <typename T>
T* Add(Widget* parent, T* child) {
  parent->AddChild(child);
  return child;
}

// A picture button: the whole icon in white, a little darker under the pointer.
IconButton* AddPicture(Widget* parent, const WidgetRect& rect, int texture, IconId icon) {
  auto* button = Add(parent, new IconButton(rect));
  button->SetTexture(texture);
  button->SetIcon(icon);
  button->useOwnNormalColor = true;
  button->ownNormalColor = 0xffffffffu;
  button->useOwnHoverColor = true;
  button->ownHoverColor = 0xffc0c0c0u;
  return button;
}

}  // namespace

std::vector<std::string> WrapChatLine(const std::string& text, float width,
                                      const std::function<float(const std::string&)>& measure) {
  // Pieces: a word with the run of break characters after it.
  std::vector<std::string> pieces;
  size_t at = 0;
  // Each pass takes at least one character, so the loop ends. "hi, all ok" gives "hi, ", "all "
  // and "ok"; the pieces joined give the text back unchanged.
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !ChatBreak(text[end])) ++end;
    while (end < text.size() && ChatBreak(text[end])) ++end;
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& piece : pieces) {
    // Break characters at the end count towards the width. At one unit a character, a width of 10
    // keeps "hi, all ok" on one line, while 9 gives "hi, all " and "ok". The test for an empty
    // line lets an overlong word through without an empty line before it.
    if (!line.empty() && measure(line + piece) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += piece;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

MultiplayerSetupScreen::MultiplayerSetupScreen(SetupModel& model) : model_(model) {
  width_ = std::max(ScreenWidth(), 1);
  height_ = std::max(ScreenHeight(), 1);
  root_ = new Widget({0, 0, width_ - 1, height_ - 1});
  root_->SetStyle(6);
  GetWindowManager().AddWindow(root_);
  flagsTexture_ = LoadFlatTexture("data\\layout", "flags");
  waiting_ = std::make_unique<MessageList>(12, 16, 16);
  waiting_->fading = false;
  UseFont(PlainFont(kChatFontSlot));
  // The 1 added matches the pixel MessageList::Draw leaves between lines, and the lower bound
  // keeps the division below from a zero. At a screen height of 768 and a line of 15, the chat
  // gets about 586 / 15, cut to 39 slots.
  const float line = std::max(1.0f, LineHeight(PlainFont(kChatFontSlot)) + 1.0f);
  chat_ = std::make_unique<MessageList>(std::max(1, static_cast<int>(0.7630208f * static_cast<float>(height_) / line)),
                                        Frac(width_, 0.58984375), Frac(height_, 0.110677086));
  chat_->fading = false;
  chat_->defaultShowTime = 1.0e9f;
}

MultiplayerSetupScreen::~MultiplayerSetupScreen() {
  WindowManager& wm = GetWindowManager();
  // The box may have closed itself already and left the pointer stale, so the window manager is
  // asked before the box is touched.
  if (notice_ != nullptr && wm.HasWidget(notice_)) wm.RemoveWindow(notice_, true);
  CloseDroppedListBoxesOf(content_);
  if (wm.HasWidget(root_)) wm.RemoveWindow(root_, true);
}

int MultiplayerSetupScreen::LogoTexture(const std::string& file, bool custom) {
  if (file.empty()) return -1;
  const auto found = logoTextures_.find(file);
  // The cache is keyed by the file name alone and keeps whatever the load returned, so a name is
  // loaded once per screen and later calls get that result whatever `custom` says.
  if (found != logoTextures_.end()) return found->second;
  int texture = -1;
  if (custom && file.find('\\') != std::string::npos) {
    // A cache file: its folder and name.
    const size_t slash = file.rfind('\\');
    texture = LoadFlatTexture(file.substr(0, slash), file.substr(slash + 1));
  } else {
    texture = LoadFlatTexture(kLogoFolder, file);
  }
  logoTextures_[file] = texture;
  return texture;
}

void MultiplayerSetupScreen::Rebuild() {
  builtRevision_ = model_.Revision() - 1;  // anything the model holds is new
  // Made once and kept outside content_, so text being typed survives the rebuilds that Refresh
  // makes.
  if (chatInput_ == nullptr) {
    chatInput_ = Add(root_, new EditBox({Frac(width_, 0.58984375), Frac(height_, 0.9), Frac(width_, 0.97),
                                         Frac(height_, 0.94)},
                                        ""));
    chatInput_->change = {&MultiplayerSetupScreen::OnChatEnter, this};
  }
  Refresh();
}

void MultiplayerSetupScreen::Refresh() {
  if (model_.Revision() != builtRevision_) {
    builtRevision_ = model_.Revision();
    BuildRows();
  }
  if (model_.Notice() != shownNotice_) ShowNotice();
  AddNewChatLines();
}

void MultiplayerSetupScreen::BuildRows() {
  TextDatabase& texts = Texts();
  if (content_ != nullptr) {
    CloseDroppedListBoxesOf(content_);
    root_->RemoveChild(content_, true);
  }
  // Hit-testable: the pointer's search skips a no-hit widget with all it holds, and the rows,
  // flags and buttons live in it. The chat line, added to the root before it, is found first.
  content_ = Add(root_, new Widget({0, 0, width_ - 1, height_ - 1}));
  waiting_->Clear();
  if (model_.Waiting()) waiting_->Add(texts.Get("lm_AwaitConnection"));
  // Until the settings are shown content_ stays empty: no rows, picker or buttons are made.
  if (!model_.SettingsShown()) return;

  const int rowHeight = Frac(height_, 0.055);
  const int top = Frac(height_, 0.11);
  const bool host = model_.IsServer();
  const auto& rows = model_.Rows();
  const auto& states = model_.RowStates();
  const MapDescription& map = CurrentMapDescription();
  // Rows and row states are indexed alike, so both must hold at least this many entries; rows
  // beyond kRows are not built.
  for (int r = 0; r < std::min(model_.ShownRows(), kRows); ++r) {
    const SetupRowView& row = rows[static_cast<size_t>(r)];
    // On a screen 768 high rowHeight is 42 and top 84, so row 2 runs from 168 to 206, with 4
    // pixels left as a gap.
    const int y0 = top + r * rowHeight;
    const int y1 = y0 + rowHeight - 4;
    const WidgetRect nameRect{Frac(width_, 0.03), y0, Frac(width_, 0.25), y1};
    const bool human = states[static_cast<size_t>(r)] == kRowHuman;
    if (host && r > 0 && !human) {
      auto* list = Add(content_, new ListBox(nameRect, 3, kFontSlotMenu));
      // The entry order is the row-state numbering: the selection is set straight from the state
      // here, and OnRowState hands the chosen index to ChooseRowState as it is.
      for (const char* key : {"lm_awaiting", "lm_computer", "lm_NotUsed"}) list->AddItem(texts.Get(key));
      // Selected before the callback is attached, so this cannot reach the model as a player's
      // choice.
      list->SetSelection(states[static_cast<size_t>(r)]);
      list->tag = static_cast<uint32_t>(r);
      list->select = {&MultiplayerSetupScreen::OnRowState, this};
    } else {
      // A human's name, and row 0's, is shown as it stands; any other nameText is a key for the
      // text database.
      const char* name = human || r == 0 ? row.nameText.c_str() : texts.Get(row.nameText);
      Add(content_, new StaticText(nameRect, name, false, kFontSlotMenu));
    }
    if (host && r > 0 && human) {
      auto* kick = AddPicture(content_, {Frac(width_, 0.255), y0, Frac(width_, 0.255) + rowHeight - 4, y1},
                              flagsTexture_, kKickCell);
      kick->tag = static_cast<uint32_t>(r);
      kick->click = {&MultiplayerSetupScreen::OnKick, this};
    }
    auto* flag = AddPicture(content_, {Frac(width_, 0.29), y0, Frac(width_, 0.29) + rowHeight - 4, y1}, flagsTexture_,
                            kQuarter | (row.flagAlliance == 1 ? 1u : 0u));
    flag->tag = static_cast<uint32_t>(r);
    flag->click = {&MultiplayerSetupScreen::OnFlag, this};
    const WidgetRect islandRect{Frac(width_, 0.33), y0, Frac(width_, 0.47), y1};
    if (row.islandList) {
      auto* list = Add(content_, new ListBox(islandRect, std::max(1, map.islandCount), kFontSlotMenu));
      for (const std::string& island : map.islandNames) list->AddItem(island.c_str());
      const SetupSlot* slot = nullptr;
      // A slot carries its row as a field, so the row's slot has to be searched for; without one
      // the list is given no selection.
      for (const SetupSlot& s : model_.Slots()) {
        if (s.used && s.row == r) slot = &s;
      }
      if (slot != nullptr) list->SetSelection(slot->island);
      list->tag = static_cast<uint32_t>(r);
      list->select = {&MultiplayerSetupScreen::OnIsland, this};
    } else {
      const char* island = row.islandText == "lm_TextNoIsle" ? texts.Get("lm_TextNoIsle") : row.islandText.c_str();
      Add(content_, new StaticText(islandRect, island, false, kFontSlotMenu));
    }
    if (!row.logo.empty()) {
      AddPicture(content_, {Frac(width_, 0.48), y0, Frac(width_, 0.48) + rowHeight - 4, y1},
                 LogoTexture(row.logo, row.customLogo), kWholeTexture);
    }
  }
  // The settings lines under the rows.
  const int settingsTop = top + kRows * rowHeight + 8;
  const int lineHeight = Frac(height_, 0.032);
  // Measured from all kRows rows, not the shown ones, so the settings keep their place as rows
  // come and go: 84 + 8 * 42 + 8 = 428 on a screen 768 high.
  int y = settingsTop;
  for (const std::string& line : model_.SettingsLines()) {
    Add(content_, new StaticText({Frac(width_, 0.03), y, Frac(width_, 0.5), y + lineHeight - 2}, line.c_str(), false,
                                 kFontSlotNormal));
    y += lineHeight;
  }
  // The logo picker (not in a lobby game: the model then has no arrows and the rows show the
  // lobby's logos).
  const int pickY = Frac(height_, 0.82);
  const int cell = Frac(height_, 0.06);
  int x = Frac(width_, 0.03);
  if (model_.LeftArrow()) {
    auto* left = Add(content_, new TextButton({x, pickY, x + cell / 2, pickY + cell}, "<", kFontSlotMenu));
    left->tag = 0;
    left->click = {&MultiplayerSetupScreen::OnLogoArrow, this};
  }
  // Moved on even without a left arrow, so the logos do not shift when it appears.
  x += cell / 2 + 4;
  const std::vector<std::string>& files = model_.LogoFiles();
  for (int i = 0; i < 4 && model_.LogoScroll() + i < static_cast<int>(files.size()); ++i) {
    auto* logo = AddPicture(content_, {x, pickY, x + cell, pickY + cell},
                            LogoTexture(files[static_cast<size_t>(model_.LogoScroll() + i)], false), kWholeTexture);
    // The tag is the place among the four pictures, not the file index: with a scroll of 3, the
    // picture tagged 2 shows file 5.
    logo->tag = static_cast<uint32_t>(i);
    logo->click = {&MultiplayerSetupScreen::OnLogoPick, this};
    x += cell + 4;
  }
  if (model_.RightArrow()) {
    auto* right = Add(content_, new TextButton({x, pickY, x + cell / 2, pickY + cell}, ">", kFontSlotMenu));
    right->tag = 1;
    right->click = {&MultiplayerSetupScreen::OnLogoArrow, this};
  }
  const int buttonY = Frac(height_, 0.95);
  auto* back = Add(content_, new TextButton({Frac(width_, 0.59), buttonY, Frac(width_, 0.72), height_ - 4},
                                            texts.Get("lm_back"), kFontSlotMenu));
  back->click = {&MultiplayerSetupScreen::OnBack, this};
  if (host) {
    auto* play = Add(content_, new TextButton({Frac(width_, 0.84), buttonY, Frac(width_, 0.97), height_ - 4},
                                              texts.Get("lm_play"), kFontSlotMenu));
    play->click = {&MultiplayerSetupScreen::OnPlay, this};
  }
}

// Call this before the destructor, which would otherwise take the box away.
void MultiplayerSetupScreen::LeaveNoticeOpen() {
  // The window manager keeps the box; it removes itself when its close corner is clicked.
  notice_ = nullptr;
}

void MultiplayerSetupScreen::ShowNotice() {
  // Recorded first, so a notice without a text also counts as shown and Refresh does not come back
  // to it each time.
  shownNotice_ = model_.Notice();
  WindowManager& wm = GetWindowManager();
  if (notice_ != nullptr && wm.HasWidget(notice_)) wm.RemoveWindow(notice_, true);
  notice_ = nullptr;
  const char* key = SetupNoticeKey(shownNotice_);
  if (*key == '\0') return;
  char text[512];
  std::snprintf(text, sizeof text, "%s %s  !", "", Texts().Get(key));
  notice_ = new NoticeBox({width_ * 2 / 7, height_ * 2 / 7, width_ * 5 / 7, height_ * 5 / 7}, text);
  wm.AddWindow(notice_);
}

void MultiplayerSetupScreen::AddNewChatLines() {
  const std::vector<SetupChatLine>& lines = model_.Chat();
  const UiFont font = PlainFont(kChatFontSlot);
  const float width = 0.3828125f * static_cast<float>(width_) - 4.0f;
  // shownChat_ counts the model lines already taken over, so this relies on the model adding new
  // ones at the end. One model line can fill several slots.
  for (; shownChat_ < lines.size(); ++shownChat_) {
    const SetupChatLine& line = lines[shownChat_];
    for (const std::string& piece :
         WrapChatLine(line.text, width, [&](const std::string& t) { return TextWidth(font, t.c_str()); })) {
      // Masked to 24 bits the colour cannot be -1, which Add would take as a request for its
      // default.
      chat_->Add(piece.c_str(), -1.0f, -1.0f, static_cast<int32_t>(line.colour & 0xffffffu));
    }
  }
}

void MultiplayerSetupScreen::DrawMessages(float gameTime) {
  waiting_->Draw(gameTime);
  chat_->Draw(gameTime);
}

// ---------------------------------------------------------------- callbacks

void MultiplayerSetupScreen::OnRowState(Widget* widget, void* screen) {
  auto* self = static_cast<MultiplayerSetupScreen*>(screen);
  auto* list = static_cast<ListBox*>(widget);
  self->model_.ChooseRowState(static_cast<int>(widget->tag), list->GetSelection());
}

void MultiplayerSetupScreen::OnKick(Widget* widget, void* screen) {
  static_cast<MultiplayerSetupScreen*>(screen)->model_.KickRow(static_cast<int>(widget->tag));
}

void MultiplayerSetupScreen::OnFlag(Widget* widget, void* screen) {
  SetupModel& model = static_cast<MultiplayerSetupScreen*>(screen)->model_;
  const int row = static_cast<int>(widget->tag);
  // OwnSlot is tested first because a negative value must not index Slots. Every other row is
  // handed over as a computer's, the rows of other humans included.
  if (model.OwnSlot() >= 0 && model.Slots()[static_cast<size_t>(model.OwnSlot())].row == row) {
    model.ToggleOwnAlliance();
  } else {
    model.ToggleComputerAlliance(row);
  }
}

void MultiplayerSetupScreen::OnIsland(Widget* widget, void* screen) {
  SetupModel& model = static_cast<MultiplayerSetupScreen*>(screen)->model_;
  const int row = static_cast<int>(widget->tag);
  const int island = static_cast<ListBox*>(widget)->GetSelection();
  // The same split as in OnFlag. The selection is the island number, as BuildRows adds the names
  // in the order of map.islandNames.
  if (model.OwnSlot() >= 0 && model.Slots()[static_cast<size_t>(model.OwnSlot())].row == row) {
    model.ChooseOwnIsland(island);
  } else {
    model.ChooseComputerIsland(row, island);
  }
}

void MultiplayerSetupScreen::OnLogoArrow(Widget* widget, void* screen) {
  static_cast<MultiplayerSetupScreen*>(screen)->model_.ScrollLogos(widget->tag == 0 ? -1 : 1);
}

void MultiplayerSetupScreen::OnLogoPick(Widget* widget, void* screen) {
  static_cast<MultiplayerSetupScreen*>(screen)->model_.PickLogo(static_cast<int>(widget->tag));
}

void MultiplayerSetupScreen::OnChatEnter(Widget* widget, void* screen) {
  auto* self = static_cast<MultiplayerSetupScreen*>(screen);
  auto* input = static_cast<EditBox*>(widget);
  // The change callback runs as the text changes; the line goes when editing ends (Enter).
  if (input->IsEditing() || input->Text().empty()) return;
  // Copied before the field is cleared, and cleared before sending; should SetText run this
  // callback again, the empty text ends it at the check above.
  const std::string text = input->Text();
  input->SetText("");
  self->model_.EnterChat(text);
}

void MultiplayerSetupScreen::OnPlay(Widget*, void* screen) { static_cast<MultiplayerSetupScreen*>(screen)->model_.Play(); }

void MultiplayerSetupScreen::OnBack(Widget*, void* screen) { static_cast<MultiplayerSetupScreen*>(screen)->model_.Back(); }

}  // namespace kvz
