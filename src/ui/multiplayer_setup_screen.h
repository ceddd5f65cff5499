// The widgets of the multiplayer setup screen over its model (net/setup_model.h): eight player
// rows (name or row-state list, kick button, alliance flag, island text or list, logo), the six
// settings lines, the logo picker, the chat with its input field, Play and Back, and the notice
// box. Every widget shows the model's state and passes the player's choice to the model; the
// rows are built again whenever the model changed, the chat input stays.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvz {

class EditBox;
class MessageList;
class SetupModel;
class Widget;

class MultiplayerSetupScreen final {
 public:
  explicit MultiplayerSetupScreen(SetupModel& model);
  ~MultiplayerSetupScreen();
  MultiplayerSetupScreen(const MultiplayerSetupScreen&) = delete;
  MultiplayerSetupScreen& operator=(const MultiplayerSetupScreen&) = delete;

  // Builds the widgets for the model's state (BuildLayout and RefreshRows).
  void Rebuild();
  // Shows what changed in the model since the last call (rows, settings, chat, notices).
  void Refresh();
  // The two message lists (the client's waiting text and the chat) at the game time.
  void DrawMessages(float gameTime);
  // The notice shown now stays on the screen after the screen is gone, until the player closes
  // it: a failure told as the screen closes, over the main menu that comes back.
  void LeaveNoticeOpen();

  Widget* Root() const { return root_; }
  MessageList& ChatList() { return *chat_; }
  SetupModel& Model() { return model_; }

  // Widget callbacks (the widget's tag names the row or the picker position).
  static void OnRowState(Widget* widget, void* screen);
  static void OnKick(Widget* widget, void* screen);
  static void OnFlag(Widget* widget, void* screen);
  static void OnIsland(Widget* widget, void* screen);
  static void OnLogoArrow(Widget* widget, void* screen);
  static void OnLogoPick(Widget* widget, void* screen);
  static void OnChatEnter(Widget* widget, void* screen);
  static void OnPlay(Widget* widget, void* screen);
  static void OnBack(Widget* widget, void* screen);

 private:
  void BuildRows();
  int LogoTexture(const std::string& file, bool custom);
  void ShowNotice();
  void AddNewChatLines();

  SetupModel& model_;
  Widget* root_ = nullptr;     // owned by the window manager's list
  Widget* content_ = nullptr;  // the rebuilt part, a child of the root
  EditBox* chatInput_ = nullptr;
  Widget* notice_ = nullptr;
  int shownNotice_ = 0;
  uint32_t builtRevision_ = 0;
  size_t shownChat_ = 0;
  std::unique_ptr<MessageList> waiting_;
  std::unique_ptr<MessageList> chat_;
  int flagsTexture_ = -1;
  std::map<std::string, int> logoTextures_;
  int width_ = 0;
  int height_ = 0;
};

// A chat line broken into pieces no wider than `width` (measured by `measure`): breaks fall after
// runs of ' ', ',', ';' and ':', and a word wider than the line gets a line of its own.
std::vector<std::string> WrapChatLine(const std::string& text, float width,
                                      const std::function<float(const std::string&)>& measure);

}  // namespace kvz
