// Fuzz target of the game message codecs: arbitrary bytes as one received game message (without
// its SafeID). The per-type rule and the type's reader agree; what is let in is written again and
// the written message reads back to the same message, within the longest game message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/game_messages.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kCapacity = 6;

// Reads `in` with the type's reader and writes it again; empty when the reader refuses.
Bytes Again(const Bytes& in) {
  using namespace kvz;
  std::string why;
  const uint8_t* d = in.data();
  const size_t n = in.size();
  if (n < 2) return {};
  const int type = d[0];
  if (IsSignalType(type)) return ReadSignal(d, n, static_cast<GameMessageType>(type), why) ? in : Bytes{};
  switch (type) {
    case KVMSG_Hello: {
      HelloMessage m;
      return ReadHello(d, n, m, why) ? WriteHello(m) : Bytes{};
    }
    case KVMSG_MissionInfo: {
      MissionInfoMessage m;
      return ReadMissionInfo(d, n, m, why) ? WriteMissionInfo(m) : Bytes{};
    }
    case KVMSG_Attack: {
      AttackMessage m;
      return ReadAttack(d, n, m, why) ? WriteAttack(m) : Bytes{};
    }
    case KVMSG_CreateEntity:
    case KVMSG_CreateEntityRequest: {
      CreateEntityMessage m;
      if (!ReadCreateEntity(d, n, m, why)) return {};
      return type == KVMSG_CreateEntity ? WriteCreateEntity(m) : WriteCreateEntityRequest(m);
    }
    case KVMSG_StartMission:
    case KVMSG_ShowMission: {
      uint32_t tick = 0;
      return ReadTickMessage(d, n, static_cast<GameMessageType>(type), tick, why)
                 ? WriteTickMessage(static_cast<GameMessageType>(type), tick)
                 : Bytes{};
    }
    case KVMSG_AttackRequest: {
      AttackRequestMessage m;
      return ReadAttackRequest(d, n, m, why) ? WriteAttackRequest(m) : Bytes{};
    }
    case KVMSG_EntityCommand: {
      EntityCommandMessage m;
      return ReadEntityCommand(d, n, m, why) ? WriteEntityCommand(m) : Bytes{};
    }
    case KVMSG_ChangeWeather: {
      WeatherMessage m;
      return ReadChangeWeather(d, n, kCapacity, m, why) ? WriteChangeWeather(m) : Bytes{};
    }
    case KVMSG_TurnControl: {
      uint8_t a = 0;
      return ReadTurnControl(d, n, a, why) ? WriteTurnControl(a) : Bytes{};
    }
    case KVMSG_Chat: {
      std::string text;
      return ReadChat(d, n, text, why) ? WriteChat(text) : Bytes{};
    }
    case KVMSG_SendEntOut: {
      SendEntOutMessage m;
      const bool announcement = n > 24 && d[24] < 8;
      return ReadSendEntOut(d, n, announcement, m, why) ? WriteSendEntOut(m) : Bytes{};
    }
    case KVMSG_Statistics: {
      StatisticsMessage m;
      return ReadStatistics(d, n, m, why) ? WriteStatistics(m) : Bytes{};
    }
    case KVMSG_DestroyEntity: {
      EntityID id = 0;
      return ReadDestroyEntity(d, n, id, why) ? WriteDestroyEntity(id) : Bytes{};
    }
    case KVMSG_PlayerSetting: {
      PlayerSettingMessage m;
      return ReadPlayerSetting(d, n, m, why) ? WritePlayerSetting(m) : Bytes{};
    }
    case KVMSG_TubeCentersRequest:
    case KVMSG_TubeCentersCreated: {
      TubeCentersMessage m;
      return ReadTubeCenters(d, n, m, why) ? WriteTubeCenters(m) : Bytes{};
    }
    case KVMSG_EntityCommandBatch: {
      CommandBatchMessage m;
      return ReadCommandBatch(d, n, m, why) ? WriteCommandBatch(m) : Bytes{};
    }
    case KVMSG_TalkState: {
      int32_t s = 0;
      return ReadTalkState(d, n, s, why) ? WriteTalkState(s) : Bytes{};
    }
    case KVMSG_GoInside: {
      GoInsideMessage m;
      return ReadGoInside(d, n, m, why) ? WriteGoInside(m) : Bytes{};
    }
    case KVMSG_TransferCargo: {
      TransferCargoMessage m;
      return ReadTransferCargo(d, n, m, why) ? WriteTransferCargo(m) : Bytes{};
    }
    default:
      return in;  // no layout here (the move messages have their own target)
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(data, data + size);
  std::string why;
  const bool accepted = kvz::CheckGameMessage(in.data(), in.size(), kCapacity, why);
  if (!accepted && why.empty()) std::abort();
  if (!accepted || size < 2) return 0;
  if (size > kvz::kMaxGameMessage) std::abort();
  const Bytes once = Again(in);
  if (once.empty() || once.size() > kvz::kMaxGameMessage) std::abort();
  // Fixed layouts keep their length; the chat text may end early at a zero byte.
  if (in[0] != kvz::KVMSG_Chat && once.size() != in.size()) std::abort();
  if (!kvz::CheckGameMessage(once.data(), once.size(), kCapacity, why)) std::abort();
  if (Again(once) != once) std::abort();
  return 0;
}
