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

#include "net/setup_view.h"

namespace kvz {

class EditBox;
class MessageList;
class SetupModel;
class Widget;

class MultiplayerSetupScreen final : public SetupScreenView {
 public:
  explicit MultiplayerSetupScreen(SetupModel& model);
  ~MultiplayerSetupScreen() override;

  void Rebuild() override;
  void Refresh() override;
  void DrawMessages(float gameTime) override;
  void LeaveNoticeOpen() override;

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

// The widgets' factory, installed at start-up.
std::unique_ptr<SetupScreenView> MakeMultiplayerSetupScreen(SetupModel& model);

// A chat line broken into pieces no wider than `width` (measured by `measure`): breaks fall after
// runs of ' ', ',', ';' and ':', and a word wider than the line gets a line of its own.
std::vector<std::string> WrapChatLine(const std::string& text, float width,
                                      const std::function<float(const std::string&)>& measure);

}  // namespace kvz
