// A network driver that carries nothing: nothing is sent, received or connected, and every
// question has the answer of a driver without a session. The tests' and the benchmarks' fake
// drivers derive from it and override what they play.
#pragma once

#include <cstdint>

#include "net/game_server.h"

namespace kvz::test {

// The class holds no fields, so no call changes the answer of a later one: a setter followed by
// its getter gives the same value as before. A derived fake therefore keeps its own state and
// overrides setter and getter together.
class NullNetDriver : public INetDriver {
 public:
  bool IsServer() const override;
  int GetOwnPlayer() const override;
  int Send(const uint8_t*, int, int) override;
  int SendStored(const uint8_t*, int, int) override;
  int Receive(uint8_t*, int, int&) override;
  bool HasMessage(int&) override;
  int Create(bool, bool) override;
  // The caller's event is not reset here; a fake that reports one has to fill it and return
  // something other than the base's 0.
  int Update(NetEvent&) override;
  void RelayToOthers(const uint8_t*, int, int) override;
  void SetPresetSafeID(int32_t) override;
  int32_t PresetSafeID() const override;
  // Switching the history on creates none: both history getters below go on returning null.
  void SetHistoryEnabled(bool) override;
  const NetMessageHistory* SentHistory() const override;
  const NetMessageHistory* ReceivedHistory() const override;
  int FindReceivedSafeID(int32_t) const override;
  bool NumberedHere(int32_t) const override;
  int32_t LastReceivedSafeID() const override;
  int LastReceivedDestination() const override;
  void SetResendPeriod(uint32_t) override;
  void ResetSilenceTimers() override;
  uint32_t GetServerTime() const override;
  bool IsPlayerConnected(int) const override;
  int NetIdToPlayer(int) const override;
  int PlayerToNetId(int) const override;
  const char* GetPlayerName(int) const override;
  const char* GetNetIdName(int) const override;
  int GetClientCount() const override;
  int GetPlayerCount() const override;
  void SetMaxPlayers(int) override;
  void SetClosed(bool) override;
  void StartSession(int) override;
  // Answers 0 entries, which matches the null list of GetDiscoveredServers; a fake overriding one
  // should override the other.
  int DiscoverServers() override;
  const DiscoveredServerEntry* GetDiscoveredServers() override;
  int GetState() const override;
  void Leave() override;
  void Linger() override;
  void Close() override;
  const int32_t* LostPlayers() const override;
  int ServerPlayer() const override;
  int PreviousServerPlayer() const override;
  bool FirstCreation() const override;
  void ClearFirstCreation() override;
  bool InFirstSession() const override;
  void ClearHistories() override;
  int MapSlotPlayer(int) const override;
  // The pair is dropped, so MapSlotPlayer answers -1 even for a slot just set.
  void SetMapSlotPlayer(int, int) override;
  void SetServerPlayer(int) override;
  int PeekVoice(int) const override;
  void TakeVoice(int, uint8_t*) override;
  void ClearVoiceQueues() override;
  int SendVoice(const uint8_t*, int, int) override;
};

}  // namespace kvz::test
