// The network driver that carries nothing; see null_net_driver.h.
#include "support/null_net_driver.h"

namespace kvz::test {

// The answers here do not agree with each other as a real session's would: this is not a server,
// yet the own player is 0 and no player, 0 included, counts as connected. A fake that plays a host
// or a client has to override the whole group its test reads.
bool NullNetDriver::IsServer() const { return false; }
int NullNetDriver::GetOwnPlayer() const { return 0; }
int NullNetDriver::Send(const uint8_t*, int, int) { return -1; }
int NullNetDriver::SendStored(const uint8_t*, int, int) { return -1; }
// Neither the buffer nor the int passed by reference is written, so after the -1 the caller's
// variable still holds what it held before the call.
int NullNetDriver::Receive(uint8_t*, int, int&) { return -1; }
bool NullNetDriver::HasMessage(int&) { return false; }
int NullNetDriver::Create(bool, bool) { return 0; }
// The event is left as the caller passed it; only the 0 tells that there is nothing in it to read.
int NullNetDriver::Update(NetEvent&) { return 0; }
void NullNetDriver::RelayToOthers(const uint8_t*, int, int) {}
void NullNetDriver::SetPresetSafeID(int32_t) {}
// Stays -1 after SetPresetSafeID too, since the setter drops its value. A fake that needs the
// value back overrides both.
int32_t NullNetDriver::PresetSafeID() const { return -1; }
void NullNetDriver::SetHistoryEnabled(bool) {}
const NetMessageHistory* NullNetDriver::SentHistory() const { return nullptr; }
const NetMessageHistory* NullNetDriver::ReceivedHistory() const { return nullptr; }
int NullNetDriver::FindReceivedSafeID(int32_t) const { return -1; }
bool NullNetDriver::NumberedHere(int32_t) const { return false; }
int32_t NullNetDriver::LastReceivedSafeID() const { return -1; }
int NullNetDriver::LastReceivedDestination() const { return -1; }
void NullNetDriver::SetResendPeriod(uint32_t) {}
void NullNetDriver::ResetSilenceTimers() {}
// Time stands still at 0: the difference of two readings is always 0, so a wait measured with this
// clock does not end by itself.
uint32_t NullNetDriver::GetServerTime() const { return 0; }
bool NullNetDriver::IsPlayerConnected(int) const { return false; }
int NullNetDriver::NetIdToPlayer(int) const { return -1; }
int NullNetDriver::PlayerToNetId(int) const { return -1; }
// Null and not an empty text, so a caller has to test it before making a std::string of it.
const char* NullNetDriver::GetPlayerName(int) const { return nullptr; }
const char* NullNetDriver::GetNetIdName(int) const { return nullptr; }
int NullNetDriver::GetClientCount() const { return 0; }
int NullNetDriver::GetPlayerCount() const { return 0; }
void NullNetDriver::SetMaxPlayers(int) {}
void NullNetDriver::SetClosed(bool) {}
void NullNetDriver::StartSession(int) {}
int NullNetDriver::DiscoverServers() { return 0; }
const DiscoveredServerEntry* NullNetDriver::GetDiscoveredServers() { return nullptr; }
int NullNetDriver::GetState() const { return -1; }
void NullNetDriver::Leave() {}
void NullNetDriver::Linger() {}
void NullNetDriver::Close() {}
const int32_t* NullNetDriver::LostPlayers() const { return nullptr; }
int NullNetDriver::ServerPlayer() const { return -1; }
int NullNetDriver::PreviousServerPlayer() const { return -1; }
bool NullNetDriver::FirstCreation() const { return false; }
void NullNetDriver::ClearFirstCreation() {}
bool NullNetDriver::InFirstSession() const { return false; }
void NullNetDriver::ClearHistories() {}
int NullNetDriver::MapSlotPlayer(int) const { return -1; }
void NullNetDriver::SetMapSlotPlayer(int, int) {}
void NullNetDriver::SetServerPlayer(int) {}
int NullNetDriver::PeekVoice(int) const { return -1; }
// The buffer is not filled. PeekVoice answers -1 for each player, which is the caller's sign not
// to come here.
void NullNetDriver::TakeVoice(int, uint8_t*) {}
void NullNetDriver::ClearVoiceQueues() {}
int NullNetDriver::SendVoice(const uint8_t*, int, int) { return -1; }

}  // namespace kvz::test
