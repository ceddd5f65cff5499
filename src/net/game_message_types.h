// The game message types that computers of a network game exchange through the driver. Byte 0 of
// every game message is its type, byte 1 its resent flag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvz {

enum GameMessageType : uint8_t {
  KVMSG_Hello = 0,
  KVMSG_MissionInfo = 1,
  KVMSG_MoveRequest = 2,
  KVMSG_Attack = 3,
  KVMSG_CreateEntity = 5,
  KVMSG_CreateEntityRequest = 6,
  KVMSG_LoadMission = 7,
  KVMSG_LoadingDone = 8,
  KVMSG_StartMission = 9,
  KVMSG_MoveFailed = 11,
  KVMSG_MovePath = 12,
  KVMSG_EndMove = 13,
  KVMSG_AttackRequest = 14,
  KVMSG_EntityCommand = 15,
  KVMSG_ChangeWeather = 16,
  KVMSG_TurnControl = 17,
  KVMSG_Chat = 18,
  KVMSG_SendEntOut = 19,
  KVMSG_Statistics = 20,
  KVMSG_DestroyEntity = 21,
  KVMSG_PlayerSetting = 22,
  KVMSG_PauseAll = 23,
  KVMSG_ContinueAll = 24,
  KVMSG_ReadyCheck = 25,
  KVMSG_ClientReady = 26,
  KVMSG_PauseRequest = 27,
  KVMSG_TubeCentersRequest = 28,
  KVMSG_TubeCentersCreated = 29,
  KVMSG_EntityCommandBatch = 30,
  KVMSG_TalkState = 31,
  KVMSG_EAIInitDone = 32,
  KVMSG_ShowMission = 33,
  KVMSG_GoInside = 34,
  KVMSG_TransferCargo = 35,
};

// The longest game message: the transport's 1300 bytes of payload less the driver's 4-byte SafeID.
constexpr size_t kMaxGameMessage = 1296;
// Destinations of a game message besides a game player: the server, every other computer.
constexpr int kToServerPlayer = 200;
constexpr int kToAllPlayers = 1000;

// Types from here on are no game messages (the setup screen's own start at 100).
constexpr int kGameMessageTypeCount = 36;

// The changes a player's program tells every computer itself (a destruction, an entity's command,
// a player's setting, its statistics): every computer carries them out or none does, so such a
// message counts only when it was sent to every player. The server passes none that a player
// sent to some computers only, and a receiver refuses one that came to it alone.
inline bool GoesToEveryPlayer(int type) {
  return type == KVMSG_EntityCommand || type == KVMSG_DestroyEntity || type == KVMSG_PlayerSetting ||
         type == KVMSG_Statistics;
}

// A client's command batch goes to the server, whose game relays it to the others (the
// transport passes none on).
inline bool RelayedByServerGame(int type) { return type == KVMSG_EntityCommandBatch; }

}  // namespace kvz
