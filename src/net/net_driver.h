// The network driver between the game server and the transport: it owns at most one endpoint,
// frames every game message with a SafeID that names it across the whole session, keeps the
// histories of what it sent and received (duplicates are dropped, and after a host change the
// recent traffic can be sent again), translates between game players and net ids, turns the
// transport's events into its own, carries out the host change by replacing its endpoint,
// lingers after leaving, and keeps the received voice datagrams in order per sender.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "net/game_message_types.h"
#include "net/game_server.h"
#include "net/net_context.h"
#include "net/transport.h"

namespace kvz {

// Driver events.
enum NetDriverEvent : int {
  kDriverNothing = 0,
  kDriverPlayerLeft = 1,
  kDriverPlayersLost = 2,
  kDriverRefused = 3,
  kDriverClientConnected = 4,
  kDriverConnected = 5,
  kDriverTimedOut = 6,
  kDriverServerLeft = 7,
  kDriverSessionReady = 8,
  kDriverNewServer = 100,
  kDriverLostBeforeSession = 102,
};

static_assert(kMaxGameMessage == kMaxDatagramPayload - kSafeIdSize, "a game message and its SafeID fill a payload");

// Leaving waits at most this long for the acknowledgement of what this computer sent, looking
// again every step.
constexpr uint32_t kLeaveWaitMs = 2000;
constexpr uint32_t kLeaveWaitStepMs = 5;

struct NetHistoryEntry {
  std::vector<uint8_t> message;  // the framed message (SafeID included); empty when free
  int32_t safeId = -1;
  int32_t destination = -1;      // a game player; -1 for received messages
  int32_t sender = -1;           // received messages: the game player they came from
  uint16_t length = 0;
  uint8_t flag = 0;
  uint32_t time = 0;
  bool used = false;
};

// A ring of the last 1000 messages sent or received, each kept 20 s (sent) or 30 s (received).
class NetMessageHistory {
 public:
  static constexpr int kSize = 1000;
  explicit NetMessageHistory(bool longExpiry) : longExpiry_(longExpiry ? 1 : 0) { Clear(); }

  // Records a copy of the framed message (freeing what the ring held there); the flag is 1 when
  // the destination equals `compare`.
  const NetHistoryEntry& Push(const uint8_t* message, size_t length, int32_t safeId, int32_t destination,
                              int32_t compare, int32_t sender, uint32_t now);
  // Frees every entry recorded 20 s (30 s with the long expiry) or more before `now`.
  void Expire(uint32_t now);
  // The index of an entry holding that SafeID, or -1.
  int Find(int32_t safeId) const;
  const NetHistoryEntry& Entry(int index) const { return entries_[index]; }
  void Clear();
  int WriteIndex() const { return writeIndex_; }
  uint32_t ExpiryMs() const { return longExpiry_ ? 30000u : 20000u; }

 private:
  NetHistoryEntry entries_[kSize];
  int32_t safeIds_[kSize];  // the SafeIDs of the used entries, -1 free: what Find scans
  int writeIndex_ = 0;
  int32_t longExpiry_;
};

class CNetDriver : public INetDriver {
 public:
  explicit CNetDriver(NetContext& context);
  ~CNetDriver() override;
  CNetDriver(const CNetDriver&) = delete;
  CNetDriver& operator=(const CNetDriver&) = delete;

  // ------------------------------------------------------------ endpoint
  int Create(bool resetOnly, bool isServer) override;
  void Close() override;
  int StartListening();
  bool IsListening() const { return listening_ != 0; }
  // A dotted quad, parsed strictly: 0 for anything else.
  int Connect(const char* text);
  int ConnectAddress(uint32_t address);
  int DiscoverServers() override;
  const DiscoveredServerEntry* GetDiscoveredServers() override;
  void SetLocalName(const char* name);
  void ReportServerName();
  void SetClosed(bool closed) override;
  void StartSession(int players) override;
  // Says goodbye (the server to every client, a client to the server) once what this computer
  // sent is acknowledged, or after kLeaveWaitMs; the endpoint then lingers.
  void Leave() override;
  void Linger() override;
  // A setup number 1-7: the server drops that client, a client forgets that player.
  void KickPlayer(int setupNumber);

  // ------------------------------------------------------------ messages
  int Send(const uint8_t* message, int length, int destination) override;
  int SendStored(const uint8_t* framed, int length, int destination) override;
  int Receive(uint8_t* buffer, int capacity, int& sender) override;
  bool HasMessage(int& netId) override;
  void RelayToOthers(const uint8_t* message, int length, int sender) override;
  int Update(NetEvent& event) override;

  // ------------------------------------------------------------ players
  bool IsServer() const override { return isServer_ != 0; }
  int GetOwnPlayer() const override;
  const char* GetPlayerName(int player) const override;
  const char* GetNetIdName(int netId) const override;
  // "a.b.c.d" of an address (0: the own one), in one buffer of the driver.
  const char* GetAddressText(uint32_t address);
  int GetClientCount() const override;
  void SetMaxPlayers(int count) override;
  int GetPlayerCount() const override;
  uint32_t GetServerTime() const override;
  void SetResendPeriod(uint32_t ms) override;
  void ResetSilenceTimers() override;
  bool IsPlayerConnected(int player) const override;
  int NetIdToPlayer(int netId) const override;
  int PlayerToNetId(int player) const override;
  void RenumberPlayers();
  void ResetPlayerMap();
  int MapSlotPlayer(int slot) const override;
  void SetMapSlotPlayer(int slot, int player) override;
  void SetServerPlayer(int player) override { serverPlayer_ = player; }
  bool InFirstSession() const override { return context_.firstSession != 0; }
  void ClearHistories() override;
  int GetState() const override;

  // ------------------------------------------------------------ histories
  void SetPresetSafeID(int32_t safeId) override { presetSafeId_ = safeId; }
  int32_t PresetSafeID() const override { return presetSafeId_; }
  void SetHistoryEnabled(bool enabled) override { historyEnabled_ = enabled ? 1 : 0; }
  const NetMessageHistory* SentHistory() const override { return &sent_; }
  const NetMessageHistory* ReceivedHistory() const override { return &received_; }
  int FindReceivedSafeID(int32_t safeId) const override { return received_.Find(safeId); }
  bool NumberedHere(int32_t safeId) const override;
  int32_t LastReceivedSafeID() const override { return lastReceivedSafeId_; }
  int LastReceivedDestination() const override { return lastReceivedDestination_; }
  // From the loss of the server to the session-ready event that ends the change.
  bool HostChangeUnderWay() const;

  int ServerPlayer() const override { return serverPlayer_; }
  int PreviousServerPlayer() const override { return previousServerPlayer_; }
  bool FirstCreation() const override { return firstCreation_ != 0; }
  void ClearFirstCreation() override { firstCreation_ = 0; }
  const int32_t* LostPlayers() const override { return lostPlayers_; }

  // ------------------------------------------------------------ voice
  // The received voice datagrams of a sender net id, in id order, for the voice chat.
  static constexpr size_t kMaxQueuedVoice = 64;
  std::deque<std::vector<uint8_t>>& VoiceQueue(int sender) { return voiceQueues_[sender]; }
  int32_t& LastVoiceConsumed(int sender) { return lastVoiceConsumed_[sender]; }
  int PeekVoice(int sender) const override;
  void TakeVoice(int sender, uint8_t* out) override;
  void ClearVoiceQueues() override;
  int SendVoice(const uint8_t* payload, int size, int player) override;

  NetPeer* Endpoint() const { return endpoint_.get(); }
  NetServer* Server() const { return server_; }
  NetClient* Client() const { return client_; }

 private:
  int32_t NextSafeId();
  // Turns a destination into a net id and sends the framed bytes as data or setup data.
  int Transmit(const uint8_t* framed, int length, int destination);
  int Migrate();
  void DumpTable() const;
  void OnVoiceDatagram(const uint8_t* datagram, size_t size);

  NetContext& context_;
  uint8_t firstCreation_ = 1;
  int32_t listening_ = 0;
  int32_t connected_ = 0;
  int32_t sessionRunning_ = 0;
  int32_t safeIdCounter_ = -1;
  int32_t firstSafeId_ = -1;  // where the counter began
  int32_t serverPlayer_ = -1;
  int32_t previousServerPlayer_ = -1;
  int32_t presetSafeId_ = -1;
  int32_t lastReceivedSafeId_ = -1;
  int32_t lastReceivedDestination_ = -1;
  std::optional<uint32_t> lingerStart_;
  int32_t historyEnabled_ = 1;
  NetMessageHistory sent_{false};
  NetMessageHistory received_{true};
  uint32_t voiceSendIds_[kNetIdSlots] = {};
  int32_t lastVoiceConsumed_[kNetIdSlots];
  int32_t isServer_ = 0;
  std::unique_ptr<NetPeer> endpoint_;
  NetServer* server_ = nullptr;
  NetClient* client_ = nullptr;
  int32_t lostPlayers_[kClientSlots];
  std::deque<std::vector<uint8_t>> voiceQueues_[kNetIdSlots];
  bool hostChanging_ = false;
  char addressText_[16] = {};
};

}  // namespace kvz
