// The chat windows of a network game: the in-game window (an edit box and the recipient list:
// the own team, the enemies, everybody, or one other player), the setup window of the same
// shape that the network mission start makes, and how a chat line is shown in the chat list.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ui/edit_boxes.h"
#include "ui/icon_button.h"
#include "ui/list_box.h"
#include "ui/widget.h"

namespace kvz {

constexpr int kChatRecipientSlots = 12;
constexpr int kChatFixedRecipients = 3;
constexpr int kChatAll = -3;
constexpr int kChatEnemies = -2;
constexpr int kChatTeam = -1;

struct ChatRecipient {
  int id = 0;  // -1 own team, -2 enemies, -3 everybody, 0..7 a player
  std::string name;
};

// The program-wide width lines are wrapped to (screen width - 256, set by both windows).
int& ChatWidth();

// The chat lines of a text for a width limit: words (runs of characters other than space,
// comma, semicolon and colon) go on a line while it fits; the separators after a word stay with
// it; a word wider than the limit stands alone and drops the spaces after it.
std::vector<std::string> WrapChatText(const char* text, float limit);

class ChatRecipients {
 public:
  // The fixed entries, then every named network player other than the own one who is not lost.
  void Refresh(Widget* owner, ListBox*& list, const WidgetRect& rect);
  int Count() const { return count_; }
  const ChatRecipient& Entry(int index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  std::array<ChatRecipient, kChatRecipientSlots> entries_;
  int count_ = kChatFixedRecipients;
};

class ChatWindow : public Widget {
 public:
  ChatWindow();

  void RefreshRecipients();
  void FocusInput();
  // Shows a player's line in the chat list (a header with the name and the local time, then
  // the wrapped text); a player without a name shows nothing.
  static void AddLine(const char* text, int player);
  // The edit box's callback: when typing ended with a text, sends it to the chosen recipients
  // and echoes it.
  static void Send(Widget* editBox, void* chatWindow);

  int Draw(const WidgetPoint* origin) override;
  EditBox* Input() const { return edit_; }
  ListBox* Recipients() const { return list_; }
  const ChatRecipients& Entries() const { return recipients_; }

 private:
  EditBox* edit_ = nullptr;
  ListBox* list_ = nullptr;
  ChatRecipients recipients_;
};

class SetupChatWindow : public Widget {
 public:
  SetupChatWindow();
  void RefreshRecipients();
  int Draw(const WidgetPoint* origin) override;
  ListBox* Recipients() const { return list_; }

 private:
  ListBox* list_ = nullptr;
  ListBox* second_ = nullptr;
  IconButton* button_ = nullptr;
  ChatRecipients recipients_;
};

}  // namespace kvz
