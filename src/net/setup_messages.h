// The messages of the multiplayer setup screen, types 100-110, field by field (little-endian; the
// type at 0, the resent flag at 1, unlisted bytes 0). The logo messages 111-113 are the logo
// cache's (logo_cache.h). Decoding checks the message's own shape: its size, texts within the
// message, names of at most 29 characters, alliances 0 or 1, islands below 8 and the start
// table's setup numbers unique; who may send what is the setup model's check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvz {

enum SetupMessageType : uint8_t {
  kSetupKick = 100,        // KVMSG_SetupKick
  kSetupAlliance = 101,    // KVMSG_SetupAlliance
  kSetupIsland = 102,      // KVMSG_SetupIsland
  kSetupChat = 103,        // KVMSG_SetupChat
  kSetupSettings = 104,    // KVMSG_SetupSettings
  kSetupLeave = 105,       // KVMSG_SetupLeave
  kSetupStartAck = 106,    // KVMSG_SetupStartAck
  kSetupStart = 107,       // KVMSG_SetupStart
  kSetupSlotState = 108,   // KVMSG_SetupSlotState
  kSetupLogo = 109,        // KVMSG_SetupLogo
  kSetupPlayerInfo = 110,  // KVMSG_SetupPlayerInfo
};

// Destination of a message to every other player.
constexpr int kSetupToAll = 1000;
// A name in a setup message has at most this many characters.
constexpr size_t kSetupNameMax = 29;
constexpr int kSetupMaxIslands = 8;

struct SetupMessage {
  uint8_t type = 0;
  int32_t player = 0;    // 100, 105, 108, 109, 110
  int32_t alliance = 0;  // 101, 109, 110
  int32_t island = 0;    // 102, 109, 110
  bool added = false;    // 108
  std::string text;      // 103 the chat text, 104 the map name, 110 the name
  int32_t combatMode = 1;       // 104
  int32_t turnTimeLimit = -1;   // 104, seconds
  int32_t techLevel = 0;        // 104
  std::array<uint8_t, 26> table{};  // 107, the whole message
};

std::vector<uint8_t> EncodeSetupKick(int32_t player);
std::vector<uint8_t> EncodeSetupAlliance(int32_t alliance);
std::vector<uint8_t> EncodeSetupIsland(int32_t island);
std::vector<uint8_t> EncodeSetupChat(const std::string& text);
std::vector<uint8_t> EncodeSetupSettings(const std::string& mapName, int32_t combatMode, int32_t turnTimeLimit,
                                         int32_t techLevel);
std::vector<uint8_t> EncodeSetupLeave(int32_t player);
std::vector<uint8_t> EncodeSetupStartAck();
std::vector<uint8_t> EncodeSetupSlotState(int32_t player, bool added);
std::vector<uint8_t> EncodeSetupLogo(int32_t alliance, int32_t island, int32_t player);
std::vector<uint8_t> EncodeSetupPlayerInfo(int32_t player, const std::string& name, int32_t alliance, int32_t island);

// A message of types 100-110 into `out`: false (and a reason when asked) when it is not one of
// them or breaks its shape.
bool DecodeSetupMessage(const uint8_t* message, int length, SetupMessage& out, std::string* reason = nullptr);

}  // namespace kvz
