// The multiplayer setup screen's model: see setup_model.h.
#include "net/setup_model.h"

#include <algorithm>
#include <cstdio>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "net/map_description.h"
#include "net/multiplayer_services.h"
#include "net/net_services.h"
#include "net/player_files.h"

namespace kvz {
namespace {

// Size of both the slots, who is in the game, and the rows, what the screen lists. The two are
// indexed apart: a slot holds the number of its row, and SlotOfRow searches the other way, so a
// player in slot 1 may well stand in row 3.
constexpr int kRows = 8;

// The island picks the file, not the player: island 2 gives "player2.tga".
std::string DefaultLogo(int32_t island) {
  char name[32];
  std::snprintf(name, sizeof name, "player%d.tga", static_cast<int>(island));
  return name;
}

// HandleMessage takes these types only from sender 0, and only on a client.
bool HostOnlyType(uint8_t type) {
  return type == kSetupKick || type == kSetupSettings || type == kSetupStart || type == kSetupSlotState ||
         type == kSetupLogo || type == kSetupPlayerInfo;
}

}  // namespace

// An index that is none of these gives an empty string, not null, so the result can be used as a
// string without a test.
const char* SetupNoticeKey(int index) {
  switch (index) {
    case kNoticeNoneInAlliance0: return "lm_NoInAll0";
    case kNoticeNoneInAlliance1: return "lm_NoInAll1";
    case kNoticeSomeAwaiting: return "lm_SomeAwaiting";
    case kNoticeSameIsland: return "lm_SameIsland";
    case kNoticeUnableReach: return "lm_UnableReach";
    case kNoticeRefused: return "lm_ConRef";
    case kNoticeServerLost: return "lm_ConLostWS";
    case kNoticeKicked: return "lm_Kicked";
    case kNoticeUnableInit: return "lm_UnableInit";
    case kNoticeLogosLoading: return "lm_dwnldinprogress";
    case kNoticeBadVersion: return "lm_badversion";
    default: return "";
  }
}

// The host opens one row per expected player and leaves the rest unused: with 4 players, rows 0-3
// await and rows 4-7 are not used. A client starts with all rows unused, because it fills them as
// the host introduces the players.
SetupModel::SetupModel(Link link, int players) : link_(std::move(link)), players_(players) {
  LogoCache::Link logoLink;
  logoLink.server = link_.server;
  logoLink.ownSetup = link_.ownSetup;
  logoLink.send = link_.send;
  logoLink.now = link_.now;
  // The cache keeps a callback to this object, so the model must stay at its address for as long
  // as the cache lives.
  logoLink.slotName = [this](int n) { return SlotName(n); };
  logos_ = std::make_unique<LogoCache>(std::move(logoLink));
  for (int r = 0; r < kRows; ++r) {
    rowStates_[r] = link_.server && r < players ? kRowAwaiting : kRowNotUsed;
  }
  // With its flag set, a player keeps the lobby's logo when its island changes, since
  // DefaultLogoForIsland leaves flagged players alone.
  if (link_.lobby) PlayerHasCustomLogo().fill(1);
  if (link_.server) {
    shownRows_ = IslandCount();
    // A lobby game shows its settings once the host's own slot is there.
    if (!link_.lobby) ShowSettings();
  } else {
    // The map, and with it the number of islands, is unknown until the settings message, so all
    // rows are shown for now.
    shownRows_ = kRows;
    waiting_ = true;  // "lm_AwaitConnection" until the host's settings arrive
  }
  RefreshRows();
}

SetupModel::~SetupModel() = default;

// The link and the logo cache each hold a copy of the number, so both change together. Call it
// before the own player is added: AddPlayer compares with this number to find out which slot is
// the own one.
void SetupModel::SetOwnSetup(int setup) {
  link_.ownSetup = setup;
  logos_->SetOwnSetup(setup);
}

void SetupModel::SetLocalTeam(int32_t team) {
  // Any value but 1 becomes alliance 0, so -1 and 2 both give 0. An own slot that already exists
  // follows at once.
  link_.localTeam = team == 1 ? 1 : 0;
  if (ownSlot_ >= 0) {
    slots_[ownSlot_].alliance = link_.localTeam;
    SetRowAlliance(slots_[ownSlot_].row, link_.localTeam);
  }
}

int SetupModel::IslandCount() const {
  // The row and island code works with eight places, so a map of 10 islands counts as 8. With a
  // count of 0 each island choice is refused, as no number is below it.
  return std::clamp<int>(CurrentMapDescription().islandCount, 0, kSetupMaxIslands);
}

// The number may be a human's or a computer's, as both are kept in the slot's player field; -1
// means nobody has it.
int SetupModel::SlotOf(int setup) const {
  for (int s = 0; s < kRows; ++s) {
    if (slots_[s].used && slots_[s].player == setup) return s;
  }
  return -1;
}

int SetupModel::SlotOfRow(int row) const {
  for (int s = 0; s < kRows; ++s) {
    if (slots_[s].used && slots_[s].row == row) return s;
  }
  return -1;
}

int SetupModel::FirstFreeRow() const {
  // The host seats players only in rows it holds open, so a row it has set to not used stays
  // empty. A client has no open rows and takes the unused ones. Row 0 is the host's and is not
  // offered.
  const int32_t free = link_.server ? kRowAwaiting : kRowNotUsed;
  for (int r = 1; r < kRows; ++r) {
    if (rowStates_[r] == free && SlotOfRow(r) < 0) return r;
  }
  return -1;
}

int SetupModel::FirstFreeSlot() const {
  for (int s = 0; s < kRows; ++s) {
    if (!slots_[s].used) return s;
  }
  return -1;
}

bool SetupModel::AnyRowAwaiting() const {
  for (int r = 1; r < kRows; ++r) {
    if (rowStates_[r] == kRowAwaiting) return true;
  }
  return false;
}

std::string SetupModel::SlotName(int setup) const {
  const int s = SlotOf(setup);
  return s >= 0 ? slots_[s].name : std::string();
}

// The own player counts too, which is why ackCount_ goes back to 1 and not to 0: the two numbers
// are compared when acknowledgements arrive.
int SetupModel::HumanCount() const {
  int count = 0;
  for (const SetupSlot& slot : slots_) {
    if (slot.used && !slot.computer) ++count;
  }
  return count;
}

void SetupModel::Send(const std::vector<uint8_t>& message, int destination) {
  if (link_.send) link_.send(message.data(), static_cast<int>(message.size()), destination);
}

void SetupModel::SendSettingsTo(int destination) {
  const SetupSettings s = link_.settings ? link_.settings() : SetupSettings{};
  Send(EncodeSetupSettings(s.mapName, s.combatMode, s.turnTimeLimit, s.techLevel), destination);
}

// Gives a row the logo of its island unless the player has a custom one. Computer players are
// passed as setup -1, which skips the custom-logo test, since their numbers are no index into that
// table.
void SetupModel::DefaultLogoForIsland(int row, int setup, int32_t island) {
  if (row < 0 || row >= kRows) return;
  if (setup >= 0 && setup < kSetupSlotCount && PlayerHasCustomLogo()[setup] != 0) return;
  const std::string file = DefaultLogo(island);
  // Only a logo the list has.
  if (std::find(link_.logoFiles.begin(), link_.logoFiles.end(), file) == link_.logoFiles.end()) return;
  rowLogos_[row] = file;
  rowCustomLogo_[row] = false;
}

// ---------------------------------------------------------------- players

void SetupModel::PlayerNameCallback(const std::string& name, int setup, bool left) {
  // RemovePlayer clears the player here; KickPlayer then drops the connection and, on the host,
  // tells the clients to do the same.
  if (left) {
    RemovePlayer(setup);
    KickPlayer(setup);
    return;
  }
  // When no row or slot is free the connection is dropped as well, so that a player without a
  // place on the screen does not stay connected.
  if (!AddPlayer(name, setup)) {
    RemovePlayer(setup);
    if (link_.dropConnection) link_.dropConnection(setup);
    return;
  }
  // This comes after AddPlayer because IntroduceNewcomer looks up the newcomer's slot. The host's
  // own arrival needs no introduction.
  if (link_.server && setup != link_.ownSetup) IntroduceNewcomer(setup);
}

// Seats a player in a free slot and row, then acts on who it is: the own player gets its team and,
// in a lobby game on the host, the map and island; another player is sent what it must know. It
// returns false with nothing changed when the number is out of range, already seated, or there is
// no room.
bool SetupModel::AddPlayer(const std::string& name, int setup) {
  if (setup < 0 || setup >= kSetupSlotCount || SlotOf(setup) >= 0) return false;
  // Setup number 0 is the host and takes row 0 whatever that row's state; the others search from
  // row 1.
  const int row = setup == 0 ? 0 : FirstFreeRow();
  const int s = FirstFreeSlot();
  if (row < 0 || s < 0) return false;
  rowStates_[row] = kRowHuman;
  SetupSlot& slot = slots_[s];
  slot = SetupSlot{};
  slot.used = true;
  // The name is later sent on in a player info message, which allows no more than this many
  // characters.
  slot.name = name.substr(0, kSetupNameMax);
  slot.player = setup;
  slot.row = row;
  slot.host = setup == 0;
  rowLogos_[row] = "player0.tga";
  rowCustomLogo_[row] = false;
  if (link_.lobby) {
    // The lobby's logo file whose name begins with the player's name, from the cache; else the
    // one in the player's place of the lobby's lists (its files name the logos in the order of
    // the players, whatever the names), when this computer knows that place.
    int32_t index = -1;
    for (size_t i = 0; i < link_.lobbyLogos.size() && index < 0; ++i) {
      // rfind from position 0 is a prefix test: the name "Red" fits "Red1.tga" and "Redwood.tga"
      // alike, and the first in the list wins. An empty name would fit every file, so it is left
      // out.
      if (!name.empty() && link_.lobbyLogos[i].rfind(name, 0) == 0) index = static_cast<int32_t>(i);
    }
    if (index < 0 && link_.lobbyLogoOf) index = link_.lobbyLogoOf(setup);
    // The callback's answer is checked against the list as well. Without a usable index the row
    // keeps "player0.tga".
    if (index >= 0 && static_cast<size_t>(index) < link_.lobbyLogos.size()) {
      rowLogos_[row] = std::string(kLogoCacheFolder) + "\\" + link_.lobbyLogos[static_cast<size_t>(index)];
      rowCustomLogo_[row] = true;
      LobbyLogoIndex()[setup] = index;
    }
  }
  if (setup == link_.ownSetup) {
    // ChooseOwnIsland below does nothing while ownSlot_ is -1, and RefreshRows uses it to give the
    // own row its island list, so it is set first.
    ownSlot_ = s;
    slot.alliance = link_.localTeam;
    if (link_.lobby) {
      if (link_.server) {
        const std::string mission = link_.missionName ? link_.missionName() : std::string();
        // The map must be found before the steps that follow: the row count and the range check in
        // ChooseOwnIsland both use its number of islands.
        FindMapDescription(mission.c_str(), CurrentMapDescription());
        shownRows_ = IslandCount();
        ShowSettings();
        // The lobby's island numbers count from 1, on the host as on a client.
        ChooseOwnIsland(link_.lobbyIsland - 1);
        rowAlliances_[row] = link_.localTeam;
      } else {
        // A lobby client does not know the map yet. Its island is chosen in HandleMessage, when
        // the host's settings arrive.
        RefreshRows();
        return true;
      }
    }
  } else if (ownSlot_ >= 0) {
    if (link_.server) {
      // The order matters to the receiver. It needs the settings first, since it refuses an island
      // its map does not have, and then for each computer the slot state before the logo message,
      // which is ignored when the slot does not exist.
      SendSettingsTo(setup);
      for (const SetupSlot& other : slots_) {
        if (!other.used || !other.computer) continue;
        Send(EncodeSetupSlotState(other.player, true), setup);
        Send(EncodeSetupLogo(other.alliance, other.island, other.player), setup);
      }
    } else {
      Send(EncodeSetupAlliance(slots_[ownSlot_].alliance), setup);
    }
  }
  // With no row left awaiting, the game is closed to further players; RemovePlayer opens it again.
  if (link_.server && !AnyRowAwaiting() && link_.setClosed) link_.setClosed(true);
  RefreshRows();
  return true;
}

// Tells the clients about the newcomer and the newcomer about the humans already there, the host
// included. The first loop leaves out the host, which has just seated the newcomer itself.
// Computer players are left out of both, as AddPlayer has already sent them.
void SetupModel::IntroduceNewcomer(int setup) {
  const int s = SlotOf(setup);
  if (s < 0) return;
  const SetupSlot& newcomer = slots_[s];
  for (const SetupSlot& other : slots_) {
    if (other.used && !other.computer && !other.host && other.player != setup) {
      // The newcomer has only just been seated, so alliance and island go out as 0; its own
      // messages bring its choices.
      Send(EncodeSetupPlayerInfo(setup, newcomer.name, 0, 0), other.player);
    }
  }
  for (const SetupSlot& other : slots_) {
    if (other.used && !other.computer && other.player != setup) {
      Send(EncodeSetupPlayerInfo(other.player, other.name, other.alliance, other.island), setup);
    }
  }
  // Lobby games take their logos from the lobby's files, so only other games announce them here.
  if (!link_.lobby) {
    for (int p = 0; p < kSetupSlotCount; ++p) {
      if (p == setup || PlayerHasCustomLogo()[p] == 0) continue;
      int32_t size = 0;
      uint8_t checksum = 0;
      // The own logo and the received ones are kept apart in the cache, so the size and checksum
      // come from different calls.
      if (p == link_.ownSetup) {
        size = static_cast<int32_t>(logos_->OwnLogo().size());
        checksum = logos_->OwnChecksum();
      } else {
        size = static_cast<int32_t>(logos_->ReceivedLogo(p).size());
        checksum = logos_->AnnouncedChecksum(p);
      }
      // A player may be flagged while its logo's bytes are not here, and then there is nothing to
      // offer.
      if (size <= 0) continue;
      const auto announce = EncodeLogoAnnounce({p, size, checksum});
      if (link_.send) link_.send(announce.data(), kLogoAnnounceBytes, setup);
    }
  }
  if (setup != 0 && ownSlot_ >= 0) Send(EncodeSetupAlliance(slots_[ownSlot_].alliance), setup);
}

void SetupModel::RemovePlayer(int setup) {
  const int s = SlotOf(setup);
  if (s < 0) return;
  // The row number is read before the slot is cleared, as the steps below still need it.
  const int row = slots_[s].row;
  slots_[s] = SetupSlot{};
  if (s == ownSlot_) ownSlot_ = -1;
  rowLogos_[row].clear();
  rowCustomLogo_[row] = false;
  if (link_.server && started_) {
    // The start is undone whatever the check says; its message tells the host why.
    const int check = CheckStart();
    if (check != 0) ShowMessage(check);
  }
  // On the host the row is open again, so FirstFreeRow can give it to the next player.
  rowStates_[row] = link_.server ? kRowAwaiting : kRowNotUsed;
  if (link_.server && link_.setClosed) link_.setClosed(false);
  // Any departure calls off a start under way: the acknowledgements are counted afresh from 1, the
  // host itself, and Play has to be used again.
  started_ = false;
  startReady_ = false;
  ackCount_ = 1;
  if (setup >= 0 && setup < kSetupSlotCount) PlayerHasCustomLogo()[setup] = 0;
  logos_->RemovePlayer(setup);
  RefreshRows();
}

// Leaves the slots alone, so callers pair it with RemovePlayer. False means one thing only: this
// is a client and the kicked player is itself, so the caller has to leave the game.
bool SetupModel::KickPlayer(int setup) {
  if (link_.server) {
    // Sent before the connection is dropped, because the kicked player learns of it from this
    // message too.
    Send(EncodeSetupKick(setup), kSetupToAll);
    if (link_.dropConnection) link_.dropConnection(setup);
    return true;
  }
  if (setup == link_.ownSetup) return false;
  if (link_.dropConnection) link_.dropConnection(setup);
  return true;
}

// The value means different things on the two sides. On the host it is a row, and the host gives
// the computer a number and announces it. On a client it is that number, and the client seats the
// computer in its own first free row, so the rows need not agree between computers.
void SetupModel::SetComputerSlot(bool on, int value) {
  if (link_.server) {
    const int row = value;
    if (row < 1 || row >= kRows) return;
    // The row's state is not touched on the host's side, since ChooseRowState sets it; the
    // client's branch below sets it itself.
    if (on) {
      const int s = FirstFreeSlot();
      if (s < 0) return;
      SetupSlot& slot = slots_[s];
      slot = SetupSlot{};
      slot.used = true;
      slot.computer = true;
      slot.row = row;
      // nextComputer_ only counts up, so a removed computer's number is not given to the next one.
      slot.player = nextComputer_++;
      slot.name = "";
      rowLogos_[row] = "player0.tga";
      Send(EncodeSetupSlotState(slot.player, true), kSetupToAll);
    } else {
      const int s = SlotOfRow(row);
      if (s < 0 || !slots_[s].computer) return;
      const int32_t player = slots_[s].player;
      slots_[s] = SetupSlot{};
      rowLogos_[row].clear();
      Send(EncodeSetupSlotState(player, false), kSetupToAll);
    }
  } else if (on) {
    // A repeated message for a number already seated changes nothing.
    if (SlotOf(value) >= 0) return;
    const int s = FirstFreeSlot();
    const int row = FirstFreeRow();
    if (s < 0 || row < 0) return;
    SetupSlot& slot = slots_[s];
    slot = SetupSlot{};
    slot.used = true;
    slot.computer = true;
    slot.row = row;
    slot.player = value;
    rowStates_[row] = kRowComputer;
    rowLogos_[row] = "player0.tga";
  } else {
    const int s = SlotOf(value);
    if (s < 0 || !slots_[s].computer) return;
    const int row = slots_[s].row;
    slots_[s] = SetupSlot{};
    rowStates_[row] = kRowNotUsed;
    rowLogos_[row].clear();
  }
  Touch();
}

// Changes only what is shown. The caller sets the slot's alliance too, because the next
// RefreshRows takes the flag from the slot and would undo a change made only here.
void SetupModel::SetRowAlliance(int row, int32_t alliance) {
  if (row < 0 || row >= kRows) return;
  rowAlliances_[row] = alliance;
  rows_[row].flagAlliance = alliance;
  Touch();
}

// Builds the view of all rows anew from the row states, the slots and the row logos, so it has to
// run after a change to any of them for the screen to follow.
void SetupModel::RefreshRows() {
  const MapDescription& map = CurrentMapDescription();
  auto islandName = [&](int32_t island) {
    // An island the map has no name for, or a negative one, shows the "no island" text instead of
    // reading past the list.
    return island >= 0 && island < static_cast<int32_t>(map.islandNames.size()) ? map.islandNames[island]
                                                                                 : std::string("lm_TextNoIsle");
  };
  for (int r = 0; r < kRows; ++r) {
    SetupRowView& view = rows_[r];
    const int s = SlotOfRow(r);
    switch (rowStates_[r]) {
      case kRowAwaiting: view.nameText = "lm_awaiting"; break;
      case kRowComputer: view.nameText = "lm_computer"; break;
      case kRowNotUsed: view.nameText = "lm_NotUsed"; break;
      default: view.nameText = s >= 0 ? slots_[s].name : std::string(); break;
    }
    if (r == 0 && s >= 0) view.nameText = slots_[s].name;
    view.islandText = "lm_TextNoIsle";
    view.flagAlliance = 0;
    view.islandList = false;
    if (s >= 0) {
      const SetupSlot& slot = slots_[s];
      view.flagAlliance = slot.alliance;
      // The island list appears where this player may choose: in the own row and, on the host, in
      // the computers' rows. The other rows show the island's name only.
      if (s == ownSlot_) {
        view.islandList = true;
      } else if (slot.computer) {
        view.islandList = link_.server;
        view.islandText = islandName(slot.island);
      } else {
        view.islandText = islandName(slot.island);
      }
    }
    rowAlliances_[r] = view.flagAlliance;
    view.logo = rowLogos_[r];
    view.customLogo = rowCustomLogo_[r];
  }
  Touch();
}

// Reads the current map description and the link's settings, so both must be up to date before the
// call.
void SetupModel::ShowSettings() {
  waiting_ = false;
  const SetupSettings s = link_.settings ? link_.settings() : SetupSettings{};
  const MapDescription& map = CurrentMapDescription();
  TextDatabase& texts = Texts();
  // snprintf cuts each line at 255 characters, so a very long map name is shortened and does not
  // overrun the buffer.
  char line[256];
  settingsLines_.clear();
  std::snprintf(line, sizeof line, "%s %s", texts.Get("lm_mission"), map.name.c_str());
  settingsLines_.emplace_back(line);
  std::snprintf(line, sizeof line, "%s %d", texts.Get("lm_numberplayers"), static_cast<int>(map.islandCount));
  settingsLines_.emplace_back(line);
  std::snprintf(line, sizeof line, "%s %s", texts.Get("lm_gamemode"),
                texts.Get(s.combatMode == 1 ? "mode_normal" : "mode_combat"));
  settingsLines_.emplace_back(line);
  // A limit of -1 stands for no limit and changes two lines: this one and the turn time, which
  // then shows a text in place of the seconds.
  settingsLines_.emplace_back(texts.Get(s.turnTimeLimit == -1 ? "lm_ttlimitno" : "lm_ttlimityes"));
  if (s.turnTimeLimit == -1) {
    std::snprintf(line, sizeof line, "%s %s", texts.Get("lm_turntime"), texts.Get("lm_turntimegener"));
  } else {
    std::snprintf(line, sizeof line, "%s %d", texts.Get("lm_turntime"), static_cast<int>(s.turnTimeLimit));
  }
  settingsLines_.emplace_back(line);
  static const char* const kTechKeys[3] = {"lm_tlbasic", "lm_tllevel1", "lm_tllevel2"};
  // The clamp keeps the index within the three keys: a level of 5 shows as "lm_tllevel2".
  std::snprintf(line, sizeof line, "%s %s", texts.Get("lm_techlevel"), texts.Get(kTechKeys[std::clamp(s.techLevel, 0, 2)]));
  settingsLines_.emplace_back(line);
  settingsShown_ = true;
  RefreshRows();
}

void SetupModel::ShowMessage(int index) {
  notice_ = index;
  Touch();
}

void SetupModel::AddChatLine(const std::string& text, int setup) {
  // Setup -1 adds the text as it is; otherwise the sender's name goes in front, as in "[Red]
  // hello". A number without a slot gives empty brackets.
  const std::string whole = setup == -1 ? text : "[" + SlotName(setup) + "] " + text;
  LogGeneral("Chat: Whole -> %s\n", whole.c_str());
  chat_.push_back({whole, setup == link_.ownSetup ? kChatOwnColour : kChatOtherColour});
  Touch();
}

// ---------------------------------------------------------------- messages

void SetupModel::HandleMessage(const uint8_t* message, int length, int sender) {
  if (message == nullptr || length < 2) return;
  const uint8_t type = message[0];
  // The logo messages are sorted out first, because DecodeSetupMessage accepts only types 100-110.
  if (type >= kLogoAnnounceType && type <= kLogoDataType) {
    // Stays -1 unless the announced logo is already cached or HandleData names an owner; only then
    // does a row change its logo.
    int owner = -1;
    if (type == kLogoAnnounceType) {
      const auto result = logos_->HandleAnnounce(message, length, sender);
      if (result == LogoCache::AnnounceResult::kCached) owner = message[2];
    } else if (type == kLogoRequestType) {
      logos_->HandleRequest(message, length, sender);
    } else {
      owner = logos_->HandleData(message, length, sender);
    }
    const int s = owner >= 0 ? SlotOf(owner) : -1;
    if (s >= 0) {
      // The owner's row shows the logo from the cache.
      rowLogos_[slots_[s].row] = CachedLogoPath(slots_[s].name);
      rowCustomLogo_[slots_[s].row] = true;
      RefreshRows();
    }
    return;
  }
  SetupMessage m;
  std::string why;
  if (!DecodeSetupMessage(message, length, m, &why)) {
    LogNet("\nSetup: message of type %d from player %d dropped: %s", type, sender, why.c_str());
    return;
  }
  // The host's messages come only from the host; a client speaks only for itself.
  if ((HostOnlyType(type) && (sender != 0 || link_.server)) || (type == kSetupLeave && m.player != sender) ||
      (type == kSetupStartAck && !link_.server)) {
    LogNet("\nSetup: message of type %d from player %d dropped: not its to send", type, sender);
    return;
  }
  // This is the count for the map before the message. The settings case changes the map and
  // therefore asks IslandCount again.
  const int islands = IslandCount();
  switch (type) {
    case kSetupKick:
      // A false answer means that this client is the one kicked, so it asks to leave and remembers
      // why.
      if (KickPlayer(m.player)) {
        RemovePlayer(m.player);
      } else {
        leaveRequest_ = true;
        kicked_ = true;
        Touch();
      }
      break;
    case kSetupAlliance: {
      // Once the host has started, the start table is already filled, so a later change of
      // alliance or island would no longer match it and is ignored.
      if (started_) break;
      // The slot is found by the sender, not by a number in the message, so a player changes only
      // its own alliance; the island case does the same.
      const int s = SlotOf(sender);
      if (s < 0) break;
      slots_[s].alliance = m.alliance;
      // The start check counts the alliances: the host's log tells when a player's has come.
      LogNet("\nSetup: player %d is in alliance %d", sender, static_cast<int>(m.alliance));
      SetRowAlliance(slots_[s].row, m.alliance);
      break;
    }
    case kSetupIsland: {
      if (started_) break;
      const int s = SlotOf(sender);
      if (s < 0 || m.island >= islands) break;
      slots_[s].island = m.island;
      LogNet("\nNNN Change island for player == %d", sender);
      DefaultLogoForIsland(slots_[s].row, sender, m.island);
      RefreshRows();
      break;
    }
    case kSetupChat:
      AddChatLine(m.text, sender);
      break;
    case kSetupSettings: {
      SetupSettings settings;
      settings.mapName = m.text;
      settings.combatMode = m.combatMode;
      settings.turnTimeLimit = m.turnTimeLimit;
      settings.techLevel = m.techLevel;
      // The settings are applied first because ShowSettings reads them back through
      // link_.settings, and the map is looked up before its islands are counted.
      if (link_.applySettings) link_.applySettings(settings);
      FindMapDescription(m.text.c_str(), CurrentMapDescription());
      shownRows_ = IslandCount();
      ShowSettings();
      if (link_.lobby && ownSlot_ >= 0) {
        // This is the choice AddPlayer put off for a lobby client. Lobby island 1 becomes island 0
        // here; a lobby number of 0 becomes -1, which ChooseOwnIsland refuses.
        ChooseOwnIsland(link_.lobbyIsland - 1);
        SetRowAlliance(slots_[ownSlot_].row, slots_[ownSlot_].alliance);
      }
      break;
    }
    case kSetupLeave:
      // A client sends its leave message only to the host, whose KickPlayer passes it on to the
      // other clients as a kick.
      KickPlayer(m.player);
      RemovePlayer(m.player);
      break;
    case kSetupStartAck:
      // The count includes the host from the beginning. With a host and two clients HumanCount is
      // 3, so the first acknowledgement makes 2 and the second makes 3, which sets startReady_.
      ++ackCount_;
      if (ackCount_ == HumanCount()) startReady_ = true;
      Touch();
      break;
    case kSetupStart:
      // The table is stored before the acknowledgement goes out, so the host does not count a
      // client that lacks it.
      SetupStartTable() = m.table;
      Send(EncodeSetupStartAck(), 0);
      startReceived_ = true;
      Touch();
      break;
    case kSetupSlotState:
      // Computer players have numbers from 100 up, and a number must fit one byte of the start
      // table.
      if (m.player < 100 || m.player > 255) break;
      SetComputerSlot(m.added, m.player);
      RefreshRows();
      break;
    case kSetupLogo: {
      // The host sends this message for its computer players, hence the -1 for the default logo.
      // It has no effect until the slot state message has made the slot.
      const int s = SlotOf(m.player);
      if (s < 0 || m.island >= islands) break;
      slots_[s].alliance = m.alliance;
      slots_[s].island = m.island;
      DefaultLogoForIsland(slots_[s].row, -1, m.island);
      RefreshRows();
      break;
    }
    case kSetupPlayerInfo: {
      // Island 0 also stands for a player who has not chosen yet, so it passes even while the
      // map's island count is 0.
      if (m.player >= kSetupSlotCount || (m.island != 0 && m.island >= islands)) break;
      PlayerNameCallback(m.text, m.player, false);
      const int s = SlotOf(m.player);
      if (s < 0) break;
      // Set only now, because AddPlayer begins with a fresh slot and would overwrite them.
      slots_[s].alliance = m.alliance;
      slots_[s].island = m.island;
      RefreshRows();
      DefaultLogoForIsland(slots_[s].row, m.player, m.island);
      RefreshRows();
      break;
    }
    default:
      break;
  }
}

void SetupModel::LogoStep() { logos_->SendPass(); }

// ---------------------------------------------------------------- the player's choices

void SetupModel::ToggleOwnAlliance() {
  if (started_ || ownSlot_ < 0) return;
  SetupSlot& slot = slots_[ownSlot_];
  slot.alliance = slot.alliance == 0 ? 1 : 0;
  SetRowAlliance(slot.row, slot.alliance);
  Send(EncodeSetupAlliance(slot.alliance), kSetupToAll);
}

void SetupModel::ToggleComputerAlliance(int row) {
  if (!HostMayChange()) return;
  const int s = SlotOfRow(row);
  if (s < 0 || !slots_[s].computer) return;
  SetupSlot& slot = slots_[s];
  slot.alliance = slot.alliance == 0 ? 1 : 0;
  SetRowAlliance(row, slot.alliance);
  // The message holds alliance and island together, so the unchanged island is sent along.
  Send(EncodeSetupLogo(slot.alliance, slot.island, slot.player), kSetupToAll);
}

// Another player may already have the same island; that is allowed here and refused only by
// CheckStart.
void SetupModel::ChooseOwnIsland(int32_t island) {
  if (started_ || ownSlot_ < 0 || island < 0 || island >= IslandCount()) return;
  SetupSlot& slot = slots_[ownSlot_];
  slot.island = island;
  Send(EncodeSetupIsland(island), kSetupToAll);
  DefaultLogoForIsland(slot.row, slot.player, island);
  RefreshRows();
}

void SetupModel::ChooseComputerIsland(int row, int32_t island) {
  if (!HostMayChange() || island < 0 || island >= IslandCount()) return;
  const int s = SlotOfRow(row);
  if (s < 0 || !slots_[s].computer) return;
  slots_[s].island = island;
  Send(EncodeSetupLogo(slots_[s].alliance, island, slots_[s].player), kSetupToAll);
  DefaultLogoForIsland(row, -1, island);
  RefreshRows();
}

// Lets the host open, close or give to a computer any row but its own and those of humans, who
// have to be removed with KickRow first.
void SetupModel::ChooseRowState(int row, int32_t state) {
  if (!HostMayChange() || row < 1 || row >= kRows || rowStates_[row] == kRowHuman) return;
  const int s = SlotOfRow(row);
  const bool computer = s >= 0 && slots_[s].computer;
  switch (state) {
    case kRowAwaiting:
      // The computer's slot is taken out before the row's new state is set, and the clients are
      // told by the same call.
      if (computer) SetComputerSlot(false, row);
      rowStates_[row] = kRowAwaiting;
      break;
    case kRowComputer:
      // Without this test, choosing "computer" twice would put a second computer slot in the same
      // row.
      if (rowStates_[row] != kRowComputer) {
        rowStates_[row] = kRowComputer;
        SetComputerSlot(true, row);
      }
      break;
    case kRowNotUsed:
      if (computer) SetComputerSlot(false, row);
      rowStates_[row] = kRowNotUsed;
      break;
    default:
      return;
  }
  RefreshRows();
  // With rows 1 and 2 taken and the rest not used, nothing awaits and the game closes; setting one
  // row back to awaiting opens it.
  if (link_.setClosed) link_.setClosed(!AnyRowAwaiting());
}

void SetupModel::KickRow(int row) {
  if (!HostMayChange() || row < 1 || row >= kRows) return;
  const int s = SlotOfRow(row);
  if (s < 0 || slots_[s].computer || slots_[s].host) return;
  // Copied first, since RemovePlayer clears the slot it comes from.
  const int32_t player = slots_[s].player;
  RemovePlayer(player);
  KickPlayer(player);
}

bool SetupModel::LeftArrow() const { return !link_.lobby && logoScroll_ > 0; }
bool SetupModel::RightArrow() const {
  // Four logos are shown at a time. With 6 files the arrow works at scroll 0 and 1 and stops at 2,
  // where the last four are in view.
  return !link_.lobby && logoScroll_ + 4 < static_cast<int>(link_.logoFiles.size());
}

void SetupModel::ScrollLogos(int step) {
  // Only the sign of the step counts: any negative step moves one place left, any positive one
  // moves one place right.
  if ((step < 0 && !LeftArrow()) || (step > 0 && !RightArrow())) return;
  logoScroll_ += step < 0 ? -1 : 1;
  Touch();
}

void SetupModel::PickLogo(int shownIndex) {
  // The index is a place on the screen, 0 to 3: with the list scrolled by 2, place 3 is file 5. A
  // place past the end of a short list is ignored.
  const int index = logoScroll_ + shownIndex;
  if (shownIndex < 0 || shownIndex >= 4 || index >= static_cast<int>(link_.logoFiles.size())) return;
  PickLogoFile(link_.logoFiles[static_cast<size_t>(index)]);
}

bool SetupModel::PickLogoFile(const std::string& file) {
  // Only a bare file name is accepted, because the logo folder is put in front of it.
  if (ownSlot_ < 0 || file.find_first_of("\\/") != std::string::npos) return false;
  if (!logos_->LoadOwnLogo(std::string(kLogoFolder) + "\\" + file)) return false;
  const int row = slots_[ownSlot_].row;
  rowLogos_[row] = file;
  rowCustomLogo_[row] = true;
  OwnLogoFile() = file;
  // From here on a change of island leaves this logo in place, and IntroduceNewcomer announces it
  // to players who join later; those already here get the announcement below.
  if (link_.ownSetup >= 0 && link_.ownSetup < kSetupSlotCount) PlayerHasCustomLogo()[link_.ownSetup] = 1;
  std::array<uint8_t, kLogoAnnounceBytes> announce{};
  if (logos_->OwnAnnounce(announce) && link_.send) link_.send(announce.data(), kLogoAnnounceBytes, kSetupToAll);
  RefreshRows();
  return true;
}

void SetupModel::EnterChat(const std::string& text) {
  if (text.empty()) return;
  // Without a connection the line is neither sent nor shown, so the chat does not display
  // something the others never got.
  if (link_.server || (link_.connected && link_.connected())) {
    Send(EncodeSetupChat(text), kSetupToAll);
    AddChatLine(text, link_.ownSetup);
  }
}

// Gives the first notice that stands against a start, or 0 when there is none. The order of the
// tests decides which one the host sees when several apply.
int SetupModel::CheckStart() {
  if (logos_->TransfersRunning()) return kNoticeLogosLoading;
  for (int r = 1; r < kRows; ++r) {
    if (rowStates_[r] == kRowAwaiting) return kNoticeSomeAwaiting;
  }
  bool alliance0 = false;
  bool alliance1 = false;
  for (const SetupSlot& slot : slots_) {
    if (!slot.used) continue;
    alliance0 = alliance0 || slot.alliance == 0;
    alliance1 = alliance1 || slot.alliance == 1;
  }
  if (!alliance0) return kNoticeNoneInAlliance0;
  if (!alliance1) return kNoticeNoneInAlliance1;
  int perIsland[256] = {};
  bool twice = false;
  for (const SetupSlot& slot : slots_) {
    if (!slot.used) continue;
    LogNet("\n WS check: Player %d has island %d alliance == %d", static_cast<int>(slot.player),
           static_cast<int>(slot.island), static_cast<int>(slot.alliance));
    // The mask keeps the index within the 256 counters. Islands 0, 1 and 1 bring the second
    // counter to 2 and set the flag; the loop goes on all the same, so that each player is logged.
    if (++perIsland[slot.island & 0xff] > 1) twice = true;
  }
  return twice ? kNoticeSameIsland : 0;
}

void SetupModel::Play() {
  if (!link_.server || started_) return;
  const int check = CheckStart();
  if (check != 0) {
    // The notice says it on the screen; the log keeps why Play did nothing.
    LogNet("\nSetup: Play refused by the start check: notice %d", check);
    ShowMessage(check);
    return;
  }
  // Closed before the table is filled, so that nobody joins who is not in it.
  if (link_.setClosed) link_.setClosed(true);
  auto& table = SetupStartTable();
  table[0] = kSetupStart;
  table[1] = 0;
  int k = 0;
  bool otherHuman = false;
  for (int s = 0; s < kRows; ++s) {
    const SetupSlot& slot = slots_[s];
    if (!slot.used) continue;
    // The table has no gaps even when the slots do: slots 0 and 2 in use fill places 0 and 1. The
    // same place in the three runs belongs to one player.
    table[kSetupStartPlayers + k] = static_cast<uint8_t>(slot.player);
    table[kSetupStartAlliances + k] = static_cast<uint8_t>(slot.alliance);
    table[kSetupStartIslands + k] = static_cast<uint8_t>(slot.island);
    ++k;
    // Marks the end after each player, and the next player overwrites it. With all eight places
    // filled there is no room for a mark, and writing it would hit the first alliance.
    if (k < kRows) table[kSetupStartPlayers + k] = kEmptySetupSlot;
    if (!slot.computer && s != ownSlot_) otherHuman = true;
  }
  // With other humans in the game, startReady_ waits for their acknowledgements in HandleMessage.
  // With only computers none would come, so the game is ready at once.
  if (otherHuman) {
    if (link_.send) link_.send(table.data(), static_cast<int>(table.size()), kSetupToAll);
  } else {
    startReady_ = true;
  }
  started_ = true;
  Touch();
}

void SetupModel::Back() {
  if (link_.server) {
    for (const SetupSlot& slot : slots_) {
      // KickPlayer does not change the slots, so the loop can go through them while it kicks.
      if (slot.used && !slot.computer && slot.player != link_.ownSetup) KickPlayer(slot.player);
    }
  } else {
    Send(EncodeSetupLeave(link_.ownSetup), 0);
  }
  leaveRequest_ = true;
  Touch();
}

}  // namespace kvz
