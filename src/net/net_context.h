// What the transport and the network driver of one computer share: the table of the players'
// addresses, the table from game players to net ids, the first-session flag, the callback slots
// the rest of the program fills, the times of the last slow-connection warnings, the computer's
// sockets and its clock. The game has one; tests make one per simulated computer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/socket.h"

namespace kvz {

// One entry per client net id 0-6.
struct PlayerAddressEntry {
  uint32_t address = 0;  // 0 none
  int32_t order = -1;    // server-creation order, -1 none
};

// Slot i of the table: a net id and the game player it stands for, -1 free.
struct GameToNetSlot {
  int32_t netId = -1;
  int32_t player = -1;
};

// The argument of CB_PlayerName.
struct PlayerNameReport {
  std::string name;
  int32_t id = 0;         // net id + 1; 0 the server itself
  std::string address;    // dotted text
  bool remove = false;
};

class NetContext {
 public:
  // `clock` gives the computer's tick count (the system's when empty).
  explicit NetContext(platform::net::SocketFactory& sockets, std::function<uint32_t()> clock = {});

  platform::net::SocketFactory& Sockets() const { return *sockets_; }
  uint32_t Now() const;
  // Lets about `ms` milliseconds pass (the system's sleep unless `wait` is set).
  void Wait(uint32_t ms) const;
  std::function<void(uint32_t ms)> wait;

  PlayerAddressEntry playerAddress[7];
  GameToNetSlot gameToNet[8];
  // The game player each net id stood for when it left the running session (-1 none): what it
  // sent before its goodbye may still wait in the queue when the goodbye frees its slot, and is
  // delivered under that player. Forgotten when net ids are given anew.
  int32_t departedPlayer[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // 1 while the players are still on the setup screen.
  uint8_t firstSession = 1;

  // The callback slots; an empty one is skipped.
  std::function<void(const PlayerNameReport&)> playerName;                // CB_PlayerName
  std::function<void(const uint8_t* datagram, size_t size)> voice;       // every NETMSG_VOICE
  std::function<void(int code, int player)> status;                      // GameServer::OnDriverStatus
  std::function<void(int netId, int flag)> playerLost;                   // GameServer::OnDriverPlayerDefeated
  // A reliable datagram is sent again: its id (none on a client) and its destination net id.
  std::function<void(const uint32_t* datagramId, int destination)> resend;

  // The last slow-connection warnings of the server side and of the client side.
  bool serverWarned = false;
  uint32_t lastServerWarning = 0;
  bool clientWarned = false;
  uint32_t lastClientWarning = 0;

  // Calls of the slots, each skipped when the slot is empty.
  void ReportPlayerName(const std::string& name, int id, const std::string& address, bool remove) const;
  void ReportStatus(int code, int player) const;
  void ReportPlayerLost(int netId, int flag) const;

  // Every slot of GameToNetTable free (and no departed player).
  void ClearGameToNet();
  void ForgetDeparted();
  bool GameToNetEmpty() const;
  // The slot holding net id `netId`, or -1.
  int SlotOfNetId(int netId) const;

  // Whether a refusal from `sender` (an address, or a net id above 2^32) may be logged now: at
  // most once a second per sender, and at most 20 lines a second in all.
  bool DropLogAllowed(uint64_t sender);
  // Logs a refused datagram from an address, at most once a second per address.
  void LogDropped(uint32_t sender, const char* what, const char* reason);

 private:
  platform::net::SocketFactory* sockets_;
  std::function<uint32_t()> clock_;
  struct DropLog {
    uint64_t sender;
    uint32_t time;
  };
  std::vector<DropLog> drops_;
  static constexpr int kMaxDropLinesPerSecond = 20;
  bool dropLinesCounted_ = false;
  uint32_t dropLinesSince_ = 0;
  int dropLines_ = 0;
};

}  // namespace kvz
