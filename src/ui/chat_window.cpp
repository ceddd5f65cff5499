// The chat windows and chat lines; see chat_window.h.
#include "ui/chat_window.h"

#include <cstdio>
#include <cstring>

#include "base/text_database.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "net/game_net_services.h"
#include "platform/sys.h"
#include "render/font.h"
#include "sound/sound_services.h"
#include "ui/message_list.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

namespace {


// Both chat windows: a see-through grey frame with a black edge, and their children on it.
int DrawChatFrame(Widget& window, const WidgetPoint* origin) {
  if (!window.IsVisible()) return 0;
  // The window's rectangle is relative to its parent, so a given origin shifts it to screen
  // coordinates; the children are then drawn from the shifted top left corner.
  const WidgetRect r = origin ? window.Rect().Moved(origin->x, origin->y) : window.Rect();
  DrawBevel(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1),
            static_cast<float>(window.Border()), 0x66d4d4d4u, 0xff000000u, 0xff000000u);
  const WidgetPoint client{r.x0, r.y0};
  for (int i = 0; i < window.GetChildCount(); ++i) window.GetChild(i)->Draw(&client);
  return 1;
}

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == ';' || c == ':'; }

// Null when there is no network driver; callers take a null name to mean that nobody is in that
// slot and skip it.
const char* PlayerName(int player) {
  const INetDriver* driver = GetGameServer().Driver();
  return driver != nullptr ? driver->GetPlayerName(player) : nullptr;
}

// Without a driver the game's local player stands in, so comparisons with the own number work
// outside a network game too.
int OwnNetPlayer() {
  const INetDriver* driver = GetGameServer().Driver();
  return driver != nullptr ? driver->GetOwnPlayer() : GetGameState().localPlayer;
}

void AddChatLine(const std::string& line) { ChatMessages().Add(line.c_str(), -1.0f, -1.0f, -1, false, true); }

}  // namespace

// The default is what a screen 800 wide gives (800 - 256) and holds until one of the window
// constructors sets it.
int& ChatWidth() {
  static int width = 544;
  return width;
}

// Each pass takes one word and the separators behind it, so it moves on even when the text begins
// with a separator and the word is empty. If "ab, cd" is too wide, the result is "ab, " and "cd".
// Null or empty text gives no lines.
std::vector<std::string> WrapChatText(const char* text, float limit) {
  std::vector<std::string> lines;
  if (text == nullptr) return lines;
  const UiFont font = PlainFont(kFontSlotNormal);
  std::string line;
  const char* p = text;
  while (*p) {
    const char* wordStart = p;
    while (*p && !IsSeparator(*p)) ++p;
    const std::string word(wordStart, p);
    const char* sepStart = p;
    while (*p && IsSeparator(*p)) ++p;
    const std::string separators(sepStart, p);
    // The line is measured with the word as it will be drawn: a tab mark-up in the word moves to
    // a stop that depends on what stands before it, so the two widths do not simply add.
    if (TextWidth(font, (line + word).c_str()) > limit) {
      if (line.empty()) {
        // A word wider than the limit stands alone; the spaces after it go.
        lines.push_back(word);
        std::string rest;
        // Punctuation after the wide word opens the next line, so with ", " behind it the comma is
        // kept and the space dropped.
        for (char c : separators) {
          if (c != ' ') rest.push_back(c);
        }
        line = rest;
        continue;
      }
      lines.push_back(line);
      line = word;
    } else {
      line += word;
    }
    // Separators are added without measuring, so a line may run past the limit by the ones at its
    // end.
    line += separators;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void ChatRecipients::Refresh(Widget* owner, ListBox*& list, const WidgetRect& rect) {
  // Row 2 is everybody, the choice for a list built for the first time. A rebuild keeps the row
  // number that was selected, not the recipient behind it.
  int selection = 2;
  if (list != nullptr) {
    selection = list->GetSelection();
    owner->RemoveChild(list, true);
    list = nullptr;
  }
  list = new ListBox(rect, 32, kFontSlotNormal);
  owner->AddChild(list);
  list->SetStyle(5);
  list->boxFlags &= ~kListArrowBox;
  list->textColor = 0xffffff88u;
  list->highlightColor = 0xffffffffu;
  list->boxFlags |= kListOwnHighlight;
  TextDatabase& texts = Texts();
  entries_[0] = {kChatTeam, texts.Get("cht_team")};
  entries_[1] = {kChatEnemies, texts.Get("cht_enemy")};
  entries_[2] = {kChatAll, texts.Get("cht_all")};
  count_ = kChatFixedRecipients;
  if (NetworkGameFlag() == 0) return;
  const int own = OwnNetPlayer();
  GameStateStruct& game = GetGameState();
  // At most seven or eight players follow the three fixed entries, which fits the 12 slots; the
  // second condition guards the array if either number changes.
  for (int player = 0; player < 8 && count_ < kChatRecipientSlots; ++player) {
    if (player == own) continue;
    const char* name = PlayerName(player);
    if (name == nullptr) continue;
    const PlayerRecord* record = game.Player(player);
    // Only a record marked as lost excludes a player; a named player without a record stays in the
    // list.
    if (record != nullptr && record->lost) continue;
    entries_[static_cast<size_t>(count_++)] = {player, name};
  }
  // Rows are added in the order of entries_, because ChatWindow::Send uses the selected row
  // directly as an index into them.
  for (int i = 0; i < count_; ++i) list->AddItem(entries_[static_cast<size_t>(i)].name.c_str());
  list->SetSelection(selection);
}

// ---------------------------------------------------------------- in-game window

ChatWindow::ChatWindow() : Widget(WidgetRect{}) {
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  SetStyle(5);
  SetRect({256, h - 76, w, h - 38});
  // Has to be set before the edit box is made, as the box takes its right edge from it: on a
  // screen 1024 wide the width is 768 and the box ends at 762.
  ChatWidth() = w - 256;
  edit_ = new EditBox({104, 2, ChatWidth() - 6, 32}, "");
  // Send is static, so the window passes itself along as the callback's data.
  edit_->change = {ChatWindow::Send, this};
  edit_->editFlags |= kEditNoWidthLimit;
  AddChild(edit_);
  edit_->SetStyle(5);
  RefreshRecipients();
}

void ChatWindow::RefreshRecipients() { recipients_.Refresh(this, list_, {2, 2, 100, 32}); }

void ChatWindow::FocusInput() {
  WindowManager& wm = GetWindowManager();
  // Another widget holding the capture keeps it; opening the chat must not cut off a drag or
  // another input.
  if (wm.Capture() != nullptr || edit_ == nullptr) return;
  wm.SetCapture(edit_);
  edit_->editFlags |= kEditEditing;
}

void ChatWindow::AddLine(const char* text, int player) {
  const char* name = PlayerName(player);
  if (name == nullptr) return;
  // Only lines of other players make a sound, so the echo of an own message stays silent.
  if (player != OwnNetPlayer()) Sound().PlayEffect("net_message.wav", nullptr, nullptr, nullptr);
  char header[300];
  platform::LocalTimeFields now;
  if (platform::LocalTime(now)) {
    // The name is cut at 256 characters, which leaves room in the 300 byte header for brackets and
    // time. At five past nine a player Bob gets "[Bob] 09:05".
    std::snprintf(header, sizeof(header), "[%.256s] %02d:%02d", name, now.hour, now.minute);
  } else {
    std::snprintf(header, sizeof(header), "[%.256s]", name);
  }
  AddChatLine(header);
  for (const std::string& line : WrapChatText(text, static_cast<float>(ChatWidth() - 4))) AddChatLine(line);
}

void ChatWindow::Send(Widget* editBox, void* chatWindow) {
  auto* box = static_cast<EditBox*>(editBox);
  auto* window = static_cast<ChatWindow*>(chatWindow);
  // Nothing is sent while the box is still being edited, so only finished input goes out, and
  // empty text is dropped.
  if (box == nullptr || window == nullptr || box->IsEditing() || box->Text().empty()) return;
  const std::string text = box->Text();
  // Without a list the choice is -1: nobody is sent the text, yet it is still echoed below and the
  // box is cleared.
  const int choice = window->list_ ? window->list_->GetSelection() : -1;
  if (choice >= 0 && choice < window->recipients_.Count()) {
    const int recipient = window->recipients_.Entry(choice).id;
    GameStateStruct& game = GetGameState();
    const PlayerRecord* local = game.LocalPlayer();
    // Player numbers start at 0 and the group ids are negative, so the sign tells a single
    // recipient from a group that has to be sent to player by player.
    if (recipient >= 0) {
      ProgramNet().SendChat(text.c_str(), recipient);
    } else {
      const int own = OwnNetPlayer();
      for (int player = 0; player < 8; ++player) {
        if (player == own || PlayerName(player) == nullptr) continue;
        const PlayerRecord* record = game.Player(player);
        // A missing record on either side counts as a different alliance: such a player gets
        // messages to the enemies and to everybody, but none meant for the team.
        const bool sameAlliance = record != nullptr && local != nullptr && record->alliance == local->alliance;
        if (recipient == kChatEnemies && sameAlliance) continue;
        if (recipient == kChatTeam && !sameAlliance) continue;
        ProgramNet().SendChat(text.c_str(), player);
      }
    }
  }
  AddLine(text.c_str(), OwnNetPlayer());
  box->SetText("");
}

int ChatWindow::Draw(const WidgetPoint* origin) { return DrawChatFrame(*this, origin); }

// ---------------------------------------------------------------- setup window

namespace {

// The second program-wide width the setup window lays its list and flag button out by.
constexpr int kSetupChatWidth = 418;

}  // namespace

SetupChatWindow::SetupChatWindow() : Widget(WidgetRect{}) {
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  SetStyle(5);
  SetRect({256, h - 76, w, h - 38});
  // Chat lines wrap to this shared width, while the button and second list below are laid out by
  // the fixed kSetupChatWidth.
  ChatWidth() = w - 256;
  // With 418 this spans 316 to 412, and the second list ends at 312, leaving a gap of 4 between
  // them.
  button_ = new IconButton({kSetupChatWidth - 102, 2, kSetupChatWidth - 6, 32});
  button_->SetIcon(0x3000002u);
  button_->SetTexture(GetUiTexture("data\\layout", "flags.tga", kInterfaceGroup));
  AddChild(button_);
  second_ = new ListBox({104, 2, kSetupChatWidth - 106, 32}, 32, kFontSlotNormal);
  AddChild(second_);
  second_->SetStyle(5);
  second_->boxFlags &= ~kListArrowBox;
  second_->textColor = 0xffffff88u;
  second_->highlightColor = 0xffffffffu;
  second_->boxFlags |= kListOwnHighlight;
  second_->AddItem("voice");
  second_->AddItem("text");
  RefreshRecipients();
}

void SetupChatWindow::RefreshRecipients() { recipients_.Refresh(this, list_, {2, 2, 100, 32}); }

int SetupChatWindow::Draw(const WidgetPoint* origin) { return DrawChatFrame(*this, origin); }

}  // namespace kvz
