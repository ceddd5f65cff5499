// The multiplayer setup screen without its widgets: the eight player slots, the rows that show
// them, the host's settings, the chat, the start handshake and the logo exchange, driven by the
// setup messages (100-113) and by what the player chooses. The screen's widgets
// (ui/multiplayer_setup_screen.h) show this state and pass the player's choices to it; tests and
// kvz-sim drive it headless.
//
// Setup numbers: 0 the host, k (1-7) the client of net id k - 1, 100 and up computer players in
// the order the host adds them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/logo_cache.h"
#include "net/setup_messages.h"

namespace kvz {

enum SetupRowState : int32_t {
  kRowAwaiting = 0,
  kRowComputer = 1,
  kRowNotUsed = 2,
  kRowHuman = 3,
};

// The indices of the screen's notices (ShowMessage).
enum SetupNotice : int32_t {
  kNoticeNoneInAlliance0 = 1,  // "lm_NoInAll0"
  kNoticeNoneInAlliance1 = 2,  // "lm_NoInAll1"
  kNoticeSomeAwaiting = 3,     // "lm_SomeAwaiting"
  kNoticeSameIsland = 4,       // "lm_SameIsland"
  kNoticeUnableReach = 6,      // "lm_UnableReach"
  kNoticeRefused = 7,          // "lm_ConRef"
  kNoticeServerLost = 8,       // "lm_ConLostWS"
  kNoticeKicked = 9,           // "lm_Kicked"
  kNoticeUnableInit = 10,      // "lm_UnableInit"
  kNoticeLogosLoading = 11,    // "lm_dwnldinprogress"
  kNoticeBadVersion = 12,      // "lm_badversion"
};
// The text key of a notice ("" for an index without one).
const char* SetupNoticeKey(int index);

struct SetupSlot {
  bool used = false;
  std::string name;
  int32_t alliance = 0;
  int32_t island = 0;
  int32_t player = 0;  // setup number
  bool host = false;
  int32_t row = 0;
  bool computer = false;
};

// What a row shows, as RefreshRows leaves it.
struct SetupRowView {
  std::string nameText;    // the player's name, or a text key ("lm_awaiting", "lm_computer", "lm_NotUsed")
  std::string islandText;  // an island name, or "lm_TextNoIsle"
  int32_t flagAlliance = 0;
  bool islandList = false;  // the row chooses its island with a list (own row; host: computer rows)
  std::string logo;         // the logo file shown ("" none): data\logos name or a cache path
  bool customLogo = false;  // the logo is a custom one (a cache file)
};

struct SetupChatLine {
  std::string text;
  uint32_t colour = 0;
};
constexpr uint32_t kChatOwnColour = 0x000cddff;
constexpr uint32_t kChatOtherColour = 0x00ffffff;

// The host's game settings as 104 carries them.
struct SetupSettings {
  std::string mapName;
  int32_t combatMode = 1;
  int32_t turnTimeLimit = -1;  // seconds
  int32_t techLevel = 0;
};

class SetupModel {
 public:
  struct Link {
    bool server = true;
    int ownSetup = 0;      // a client learns its own when it is connected (SetOwnSetup)
    bool lobby = false;    // a game from the web lobby
    int32_t lobbyIsland = 0;  // LocalPlayerIslandID
    int32_t localTeam = 0;    // the alliance the own slot takes
    // GameServer::SendMessage: above 0 when sent.
    std::function<int(const uint8_t*, int, int)> send;
    // CNetDriver::KickPlayer: drops a player's connection (setup number).
    std::function<void(int)> dropConnection;
    // CNetDriver's set-closed: new connections refused while true.
    std::function<void(bool)> setClosed;
    // Whether a client is connected (the chat sends only then).
    std::function<bool()> connected;
    std::function<uint32_t()> now;
    // The host's settings (from the game server) and their application on a client.
    std::function<SetupSettings()> settings;
    // The game server's mission name (a lobby game's host looks its map description up by it).
    std::function<std::string()> missionName;
    std::function<void(const SetupSettings&)> applySettings;
    // The lobby's logo files (a lobby game) and the logos of data\logos.
    std::vector<std::string> lobbyLogos;
    // A lobby game: the index in lobbyLogos of a setup number's player by his place in the
    // lobby's lists, -1 when this computer cannot tell.
    std::function<int32_t(int setup)> lobbyLogoOf;
    std::vector<std::string> logoFiles;
  };

  SetupModel(Link link, int players);
  ~SetupModel();
  SetupModel(const SetupModel&) = delete;
  SetupModel& operator=(const SetupModel&) = delete;

  void SetOwnSetup(int setup);
  // The alliance the own slot takes when it is made (and the own row's, once it is there).
  void SetLocalTeam(int32_t team);
  int OwnSetup() const { return link_.ownSetup; }
  bool IsServer() const { return link_.server; }

  // ------------------------------------------------------------ players
  // CB_PlayerName: a player joined (or, with `left`, went).
  void PlayerNameCallback(const std::string& name, int setup, bool left);
  bool AddPlayer(const std::string& name, int setup);
  void RemovePlayer(int setup);
  bool KickPlayer(int setup);
  void SetComputerSlot(bool on, int value);
  void SetRowAlliance(int row, int32_t alliance);
  void RefreshRows();
  void ShowSettings();
  void ShowMessage(int index);
  void AddChatLine(const std::string& text, int setup);

  // ------------------------------------------------------------ messages
  void HandleMessage(const uint8_t* message, int length, int sender);
  // The frame's logo step.
  void LogoStep();

  // ------------------------------------------------------------ the player's choices
  void ToggleOwnAlliance();
  void ToggleComputerAlliance(int row);
  void ChooseOwnIsland(int32_t island);
  void ChooseComputerIsland(int row, int32_t island);
  void ChooseRowState(int row, int32_t state);
  void KickRow(int row);
  void ScrollLogos(int step);  // -1 left, +1 right
  // One of the four shown logos (0-3): the own row shows it and it is announced.
  void PickLogo(int shownIndex);
  // Picks a logo file of data\logos by name (the same as clicking it).
  bool PickLogoFile(const std::string& file);
  void EnterChat(const std::string& text);
  void Play();
  void Back();

  // ------------------------------------------------------------ state
  // 0 or the notice of the first failed check.
  int CheckStart();
  const std::array<SetupSlot, 8>& Slots() const { return slots_; }
  const std::array<int32_t, 8>& RowStates() const { return rowStates_; }
  const std::array<SetupRowView, 8>& Rows() const { return rows_; }
  int ShownRows() const { return shownRows_; }
  int OwnSlot() const { return ownSlot_; }
  bool Started() const { return started_; }
  bool StartReady() const { return startReady_; }
  bool StartReceived() const { return startReceived_; }
  bool LeaveRequested() const { return leaveRequest_; }
  bool Kicked() const { return kicked_; }
  int AckCount() const { return ackCount_; }
  int HumanCount() const;
  bool SettingsShown() const { return settingsShown_; }
  bool Waiting() const { return waiting_; }
  int Notice() const { return notice_; }
  const std::vector<SetupChatLine>& Chat() const { return chat_; }
  const std::vector<std::string>& SettingsLines() const { return settingsLines_; }
  int LogoScroll() const { return logoScroll_; }
  const std::vector<std::string>& LogoFiles() const { return link_.logoFiles; }
  bool LeftArrow() const;
  bool RightArrow() const;
  LogoCache& Logos() { return *logos_; }
  const LogoCache& Logos() const { return *logos_; }
  // Raised by every change the widgets should show.
  uint32_t Revision() const { return revision_; }

 private:
  int SlotOf(int setup) const;
  int SlotOfRow(int row) const;
  int FirstFreeRow() const;
  int FirstFreeSlot() const;
  bool HostMayChange() const { return link_.server && !started_; }
  bool AnyRowAwaiting() const;
  void Send(const std::vector<uint8_t>& message, int destination);
  void SendSettingsTo(int destination);
  void IntroduceNewcomer(int setup);
  void DefaultLogoForIsland(int row, int setup, int32_t island);
  std::string SlotName(int setup) const;
  int IslandCount() const;
  void Touch() { ++revision_; }

  Link link_;
  bool leaveRequest_ = false;
  bool kicked_ = false;
  bool startReady_ = false;
  bool started_ = false;
  int ownSlot_ = -1;
  [[maybe_unused]] int players_ = 0;  // the player count the screen was opened for
  std::array<int32_t, 8> rowStates_{};
  std::array<int32_t, 8> rowAlliances_{};
  std::array<SetupSlot, 8> slots_{};
  std::array<SetupRowView, 8> rows_{};
  int shownRows_ = 8;
  bool startReceived_ = false;
  std::unique_ptr<LogoCache> logos_;
  int ackCount_ = 1;
  int nextComputer_ = 100;
  std::array<std::string, 8> rowLogos_{};  // by row
  std::array<bool, 8> rowCustomLogo_{};
  int logoScroll_ = 0;
  int notice_ = 0;
  bool settingsShown_ = false;
  bool waiting_ = false;
  std::vector<SetupChatLine> chat_;
  std::vector<std::string> settingsLines_;
  uint32_t revision_ = 0;
};

}  // namespace kvz
