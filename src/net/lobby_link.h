// The link to the web lobby that arranged a network game: the program is started with the
// lobby's parameter file (command-line option "P") and the lobby server's address ("IP"). The
// file names the mission, the players and their logos, the own nickname, team and island and the
// game's settings; the link tells the lobby server, in small fixed-size UDP datagrams, that the
// mission started and that the game ended, and acknowledges what the server asks it to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/address.h"

namespace kvz {

namespace platform::net {
class SocketFactory;
class UdpSocket;
}  // namespace platform::net

constexpr size_t kLobbyMessageBytes = 24;
constexpr int kLobbyPlayers = 12;
constexpr size_t kLobbyNicknameMax = 30;
// The lobby's message types.
constexpr uint16_t kLobbyAck = 1;
constexpr uint16_t kLobbyEndOfSession = 3;
constexpr uint16_t kLobbyEndAnswer = 4;
constexpr uint16_t kLobbyMissionStarted = 600;
constexpr uint16_t kLobbyGameEnded = 2001;

struct LobbyMessage {
  uint16_t version = 2;
  uint16_t type = 0;
  uint16_t length = kLobbyMessageBytes;
  uint32_t address = 0;  // the sender's own address, as the link stores it
  bool ackWanted = false;
  uint32_t tick = 0;
  uint32_t data = 0;
};
// The 24 bytes: {2, type, 24, 0, ?, address, ack, ?, ?, ?, tick, data}; the bytes the lobby leaves
// undefined are written as 0.
std::array<uint8_t, kLobbyMessageBytes> EncodeLobbyMessage(const LobbyMessage& m);
// False for fewer than 24 bytes or a version other than 2.
bool DecodeLobbyMessage(const uint8_t* data, size_t size, LobbyMessage& out);

// The longest turn a parameter file may set, in minutes (a day); longer ones are cut to it.
constexpr int32_t kLobbyTurnMinutesMax = 24 * 60;

// What the parameter file gave the game server.
struct LobbyGameSettings {
  std::string missionName;   // "GameParamName"
  std::string scenarioName;  // "MapSet"
  int32_t ownAlliance = 0;   // "LocalPlayerTeamID"
  int32_t turnTimeLimit = -1;  // seconds ("TurnTime" minutes; 0 or less none, -1)
  int32_t combatMode = 1;      // "CombatMode": 1 "Normal", else 2
  int32_t techLevel = 2;       // "TechLevel": 0 "Basic", 1 "Level1", else 2
};

// The fields a parameter file set (LobbyLink::SetFields), in the order of the link's fields and
// then the game server's.
enum LobbyField : uint32_t {
  kLobbyFieldLobbyId = 1u << 0,
  kLobbyFieldGameHost = 1u << 1,
  kLobbyFieldCreator = 1u << 2,
  kLobbyFieldPlayers = 1u << 3,
  kLobbyFieldNickname = 1u << 4,
  kLobbyFieldIsland = 1u << 5,
  kLobbyFieldMission = 1u << 6,
  kLobbyFieldScenario = 1u << 7,
  kLobbyFieldAlliance = 1u << 8,
  kLobbyFieldTurnTime = 1u << 9,
  kLobbyFieldCombat = 1u << 10,
  kLobbyFieldTech = 1u << 11,
};

class LobbyLink {
 public:
  explicit LobbyLink(platform::net::SocketFactory& sockets);
  ~LobbyLink();
  LobbyLink(const LobbyLink&) = delete;
  LobbyLink& operator=(const LobbyLink&) = delete;

  // The parameter file (option "P"): false for a missing file, no own address, or a "Parameter"
  // line with fewer values than "ParameterCount" announced.
  bool LoadParameterFile(const char* path);
  // The same from the file's text (what LoadParameterFile reads).
  bool LoadParameters(std::string_view text);
  // The lobby server's address (option "IP"): "a.b.c.d:port", each part 0-255 and the port
  // 1-65535; anything else is refused.
  bool ParseAddress(const char* text);

  // Opens the link's socket and makes it active (the program was started by the lobby, and the
  // lobby start is pending). False when no socket can be had.
  bool Open();
  // The game ended: the link is no longer active.
  void Close();

  // One datagram to the lobby server; false when it could not be sent.
  bool Send(const LobbyMessage& message);
  // One datagram from the lobby server (at most 100 bytes): acknowledged when it asks, type 3
  // answered with type 4 (false). False when none came or it was refused.
  bool Receive();
  void SendMissionStarted();
  void SendGameEnded();

  // ------------------------------------------------------------ what the file said
  bool Active() const { return active_; }
  bool StartPending() const { return startPending_; }
  void SetStartPending(bool pending) { startPending_ = pending; }
  bool Creator() const { return creator_ != 0; }
  int32_t PlayerCount() const { return playerCount_; }
  const std::string& Nickname() const { return nickname_; }
  int32_t IslandId() const { return islandId_; }
  int32_t OwnLobbyId() const { return ownLobbyId_; }
  uint32_t OwnAddress() const { return ownAddress_; }
  uint32_t GameHostAddress() const { return gameHost_; }
  const std::vector<std::string>& LogoFiles() const { return logos_; }
  // The index in LogoFiles of the player at that address: the file's lines of players are in
  // one order ("PlayerIPn" and the n-th logo line name the same player). -1 when no line names
  // the address or it has no logo.
  int32_t LogoIndexOfAddress(uint32_t address) const;
  const LobbyGameSettings& Settings() const { return settings_; }
  // The LobbyField bits of what the last parameter file set.
  uint32_t SetFields() const { return setFields_; }
  const platform::net::SocketAddress& ServerAddress() const { return server_; }
  bool HasServerAddress() const { return server_.port != 0; }
  // The client's connection attempts in this run (at most ten) and whether one is due.
  int Attempts() const { return attempts_; }
  void CountAttempt() { ++attempts_; }
  bool ConnectPending() const { return connectPending_; }
  void SetConnectPending(bool pending) { connectPending_ = pending; }
  bool ScreenMade() const { return screenMade_; }
  void SetScreenMade() { screenMade_ = true; }

 private:
  platform::net::SocketFactory& sockets_;
  std::unique_ptr<platform::net::UdpSocket> socket_;
  uint32_t ownAddress_ = 0;
  platform::net::SocketAddress server_;
  int32_t ownLobbyId_ = -1;
  uint32_t gameHost_ = 0;
  int32_t creator_ = 0;
  int32_t playerCount_ = 0;
  bool active_ = false;
  std::string nickname_;
  int32_t islandId_ = 0;
  std::vector<std::string> logos_;
  bool startPending_ = false;
  LobbyGameSettings settings_;
  std::vector<int32_t> playerIds_;
  std::vector<uint32_t> playerAddresses_;  // by the number of their "PlayerIP" line, 0 none
  int32_t parameterCount_ = 0;
  uint32_t setFields_ = 0;
  int attempts_ = 0;
  bool connectPending_ = true;
  bool screenMade_ = false;
};

}  // namespace kvz
