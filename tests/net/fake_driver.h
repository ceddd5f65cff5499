// A network driver for game-server tests: it records what is sent (with the SafeID preset at the
// time) and relayed, and hands over the messages a test puts in as from a game player.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "net/game_server.h"
#include "net/net_driver.h"
#include "net/transport.h"
#include "support/null_net_driver.h"

namespace kvz::test {

using Bytes = std::vector<uint8_t>;

// One record shape serves three logs: `sent`, `relayed` and `stored`. In `relayed` the
// `destination` field holds the sender, because RelayToOthers puts the sender in that place; a
// test that checks a relay must read it that way.
struct Sent {
  Bytes bytes;
  int destination;
  int32_t presetSafeId;
};

class FakeDriver : public NullNetDriver {
 public:
  bool IsServer() const override { return server; }
  int GetOwnPlayer() const override { return own; }
  // The bytes are copied at once, so the caller may reuse its buffer. Nothing goes from here to
  // `inbox`: a test that wants an answer or an echo has to Put it. Returning `length` reports the
  // whole message as accepted.
  int Send(const uint8_t* message, int length, int destination) override {
    sent.push_back({Bytes(message, message + length), destination, preset});
    return length;
  }
  // An empty inbox gives -1 and leaves the sender and both last-received fields as they were.
  // Otherwise those fields describe the message just handed over until the next one is taken, so
  // callers read them right after this call.
  int Receive(uint8_t* buffer, int, int& sender) override {
    if (inbox.empty()) return -1;
    // A copy, not a reference: the element is gone after pop_front, and its bytes are still needed
    // below.
    const Incoming in = inbox.front();
    inbox.pop_front();
    std::copy(in.bytes.begin(), in.bytes.end(), buffer);
    sender = in.sender;
    lastSafeId = in.safeId;
    lastDestination = in.destination;
    return static_cast<int>(in.bytes.size());
  }
  // The reference argument is not written, so only the returned bool carries information.
  bool HasMessage(int&) override { return !inbox.empty(); }
  void RelayToOthers(const uint8_t* message, int length, int sender) override {
    relayed.push_back({Bytes(message, message + length), sender, preset});
  }
  void SetPresetSafeID(int32_t id) override { preset = id; }
  int32_t PresetSafeID() const override { return preset; }
  int32_t LastReceivedSafeID() const override { return lastSafeId; }
  int LastReceivedDestination() const override { return lastDestination; }
  int GetPlayerCount() const override { return players; }
  // Connected players are the run 0 to `players` - 1. With the default of 2, players 0 and 1 are
  // connected and 2 is not, whatever names or map slots a test has set.
  bool IsPlayerConnected(int player) const override { return player >= 0 && player < players; }
  // The attempt is logged before the result is chosen, so a creation refused through `canCreate`
  // still shows up in `created`.
  int Create(bool resetOnly, bool isServer) override {
    created.push_back({resetOnly, isServer});
    return canCreate ? 1 : 0;
  }
  void Leave() override { ++leaves; }
  int NetIdToPlayer(int netId) const override { return netId >= 0 && netId < 8 ? netIdPlayers[netId] : -1; }
  // A name left empty counts as no name and gives nullptr, as does a number outside 0 to 7. The
  // pointer leads into the stored string, so changing that name afterwards can invalidate it.
  const char* GetPlayerName(int player) const override {
    return player >= 0 && player < 8 && !playerNames[player].empty() ? playerNames[player].c_str() : nullptr;
  }
  const char* GetNetIdName(int netId) const override {
    return netId >= 0 && netId < 8 && !netIdNames[netId].empty() ? netIdNames[netId].c_str() : nullptr;
  }

  // Hands over one queued event a call. The return value 0 means an empty queue, so a test can't
  // tell a queued code of 0 from no event.
  int Update(NetEvent& event) override {
    if (events.empty()) return 0;
    const auto [code, netId] = events.front();
    events.pop_front();
    // Cleared before the net id is filled in, so that nothing from an earlier event stays in the
    // caller's record.
    event.Clear();
    event.netId = netId;
    return code;
  }
  const int32_t* LostPlayers() const override { return lost; }
  void SetClosed(bool closed) override { this->closed = closed; }
  // One player is left out of the count: the default of 2 players gives 1 client.
  int GetClientCount() const override { return players - 1; }

  bool FirstCreation() const override { return firstCreation; }
  void ClearFirstCreation() override { firstCreation = false; }
  void SetResendPeriod(uint32_t ms) override { resendPeriods.push_back(ms); }
  void ResetSilenceTimers() override { ++silenceResets; }
  uint32_t GetServerTime() const override { return serverTime; }

  // Stored messages sent again, as they were recorded (SafeID included).
  int SendStored(const uint8_t* framed, int length, int destination) override {
    // Kept apart from `sent`, so a test can tell a repeated message from a new one. The preset
    // noted here is the one in force now, which may differ from the SafeID inside the framed
    // bytes.
    stored.push_back({Bytes(framed, framed + length), destination, preset});
    return length;
  }
  void SetHistoryEnabled(bool enabled) override { historyEnabled = enabled; }
  const NetMessageHistory* SentHistory() const override { return &sentHistory; }
  const NetMessageHistory* ReceivedHistory() const override { return &receivedHistory; }
  int FindReceivedSafeID(int32_t safeId) const override { return receivedHistory.Find(safeId); }
  bool NumberedHere(int32_t safeId) const override {
    // Only what a test puts in `numbered` counts; sending or recording a message here does not add
    // to it.
    return std::find(numbered.begin(), numbered.end(), safeId) != numbered.end();
  }
  void ClearHistories() override {
    sentHistory.Clear();
    receivedHistory.Clear();
  }
  int ServerPlayer() const override { return serverPlayer; }
  int PreviousServerPlayer() const override { return previousServerPlayer; }
  void SetServerPlayer(int player) override { serverPlayer = player; }
  bool InFirstSession() const override { return firstSession; }
  void Close() override { ++closes; }
  int MapSlotPlayer(int slot) const override { return slot >= 0 && slot < 8 ? mapPlayers[slot] : -1; }
  // As in the driver, the own player number follows its slot's renumbering.
  void SetMapSlotPlayer(int slot, int player) override {
    // A slot holding -1 is left alone, so this can renumber a used slot but not fill an empty one;
    // a test fills slots through `mapPlayers`.
    if (slot < 0 || slot >= 8 || mapPlayers[slot] == -1) return;
    // Must run before the slot is overwritten, as it compares the old number. With `own` 2 and
    // slot 1 holding 2, a call with (1, 4) makes both 4.
    if (mapPlayers[slot] == own) own = player;
    mapPlayers[slot] = player;
  }
  void SetMaxPlayers(int count) override { maxPlayers = count; }
  void StartSession(int count) override { sessionStarts.push_back(count); }
  // Records a framed copy of a message in a history, as the driver does: sent ones with their
  // destination, received ones with their sender.
  static Bytes Framed(const Bytes& message, int32_t safeId) {
    Bytes framed = message;
    // Appends the SafeID as four bytes, lowest first: 0x01020304 becomes 04 03 02 01, and -1
    // becomes four FF bytes. The shift works on the unsigned value.
    for (int i = 0; i < 4; ++i) framed.push_back(static_cast<uint8_t>(static_cast<uint32_t>(safeId) >> (8 * i)));
    return framed;
  }
  // The current `serverPlayer` is stored with the entry, so a test sets it before recording. The
  // sender place gets -1.
  void RecordSent(const Bytes& message, int32_t safeId, int destination) {
    const Bytes framed = Framed(message, safeId);
    sentHistory.Push(framed.data(), framed.size(), safeId, destination, serverPlayer, -1, 0);
  }
  void RecordReceived(const Bytes& message, int32_t safeId, int sender) {
    const Bytes framed = Framed(message, safeId);
    receivedHistory.Push(framed.data(), framed.size(), safeId, -1, -1, sender, 0);
  }

  // A message as from a game player; its sender addressed it to `destination` (every player,
  // unless a test says otherwise).
  void Put(Bytes bytes, int sender, int32_t safeId = -1, int destination = kToAllPlayers) {
    inbox.push_back({std::move(bytes), sender, safeId, destination});
  }

  bool server = false;
  int own = 0;
  int players = 2;
  int32_t preset = -1;
  int32_t lastSafeId = -1;
  int lastDestination = -1;
  bool canCreate = true;
  int leaves = 0;
  std::vector<std::pair<bool, bool>> created;
  struct Incoming {
    Bytes bytes;
    int sender;
    int32_t safeId;
    int destination;
  };
  std::deque<Incoming> inbox;
  std::vector<Sent> sent;
  std::vector<Sent> relayed;
  int netIdPlayers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::string playerNames[8];
  std::string netIdNames[8];
  std::deque<std::pair<int, int>> events;  // {event code, the event record's net id or player}
  int32_t lost[7] = {-1, -1, -1, -1, -1, -1, -1};
  bool closed = true;
  std::vector<uint32_t> resendPeriods;
  int silenceResets = 0;
  uint32_t serverTime = 0;
  bool firstCreation = false;
  std::vector<Sent> stored;
  std::vector<int32_t> numbered;  // the SafeIDs this computer numbered
  bool historyEnabled = true;
  NetMessageHistory sentHistory{false};
  NetMessageHistory receivedHistory{true};
  int serverPlayer = 0;
  int previousServerPlayer = -1;
  bool firstSession = false;
  int closes = 0;
  int mapPlayers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int maxPlayers = 0;
  std::vector<int> sessionStarts;
};

}  // namespace kvz::test
