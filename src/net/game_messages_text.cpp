// The game messages as text: see game_messages_text.h.
#include "net/game_messages_text.h"

#include <string>

#include "net/datagram_text.h"
#include "net/frpath_codec.h"
#include "net/game_messages.h"
#include "units/fr_path.h"

namespace kvz {
namespace {

// Any schedule index a message can name (its field is one byte).
constexpr int kAnyWeatherCapacity = 256;

// Both creation layouts share this printer. `announcement` tells it whether the message was the
// full one, which alone carries an id and scrap amounts.
void Creation(const CreateEntityMessage& m, bool announcement, FieldPrinter& out) {
  out.Int("type_code", m.typeCode);
  out.Int("x", m.x);
  out.Int("z", m.z);
  out.Int("height", m.height);
  out.Int("placement", m.placement);
  out.Int("facing", m.facing);
  out.Id("transport", m.transport);
  out.Int("tube_value1", m.tubeNodeValue);
  out.Int("tube_value2", m.tubeNodeValue2);
  out.Int("creators_wanted", m.creatorsWanted);
  out.Int("carried_type_code", m.carriedTypeCode);
  out.Int("owner", m.owner);
  out.Int("upgrade_level", m.upgradeLevel);
  // A request ends at the upgrade level, so `id` and `scrap` still hold their defaults here;
  // printing them would show values that were never in the message.
  if (!announcement) return;
  out.Id("id", m.id);
  for (int i = 0; i < 4; ++i) out.Int("scrap" + std::to_string(i + 1), m.scrap[i]);
}

// Dereferences `m.path` without a test, so call it only with a move message whose reader has
// succeeded and which really carries a path.
void Move(const MoveMessage& m, FieldPrinter& out) {
  out.Id("unit", m.unit);
  const FRPath& p = *m.path;
  out.Int("action_points", p.GetActionPointsTotal());
  out.Int("energy", p.GetEnergyTotal());
  out.Int("argument", m.argument);
  for (int i = 0; i < FRPath::kMaxSteps; ++i) {
    out.Line("step", std::to_string(p.GetKindAt(i)) + " " + std::to_string(p.GetCountAt(i)) + " " +
                         std::to_string(p.GetDirectionAt(i)) + " " + std::to_string(p.GetValueAt(i)));
    // The test comes after the print, so the end step itself appears as the last "step" line. A
    // path with no end step prints all `kMaxSteps` entries.
    if (p.GetKindAt(i) == FRPath::kStepEnd) break;
  }
  // The costs have a loop of their own because they are bounded by the step count, not by the end
  // marker. Each line pairs the action points and the energy of one step index.
  for (uint32_t i = 0; i < p.GetStepCount(); ++i) {
    out.Line("apep", std::to_string(p.GetActionPointsAt(static_cast<int>(i))) + " " +
                         std::to_string(p.GetEnergyAt(static_cast<int>(i))));
  }
}

// One describer serves all the types and picks the layout from byte 0, so `n` must be at least 1.
// Each case decodes into a local message and prints only after its reader has accepted it, so a
// refused message adds no fields and `why` holds the reader's reason. A new case should keep that
// order.
bool Describe(const uint8_t* d, size_t n, FieldPrinter& out, std::string& why) {
  const int type = d[0];
  // Signals have no fields: an accepted one prints nothing, and the reader's verdict is the whole
  // result. Testing them first keeps their types out of the switch, where they would fall to the
  // hex dump.
  if (IsSignalType(type)) return ReadSignal(d, n, static_cast<GameMessageType>(type), why);
  switch (type) {
    case KVMSG_Hello: {
      HelloMessage m;
      if (!ReadHello(d, n, m, why)) return false;
      out.Int("player", m.player);
      out.Int("alliance", m.alliance);
      out.Int("voice", m.voice);
      return true;
    }
    case KVMSG_MissionInfo: {
      MissionInfoMessage m;
      if (!ReadMissionInfo(d, n, m, why)) return false;
      out.Int("scenario_length", static_cast<int64_t>(m.scenario.size()));
      out.Text("scenario", m.scenario);
      out.Text("mission", m.mission);
      return true;
    }
    case KVMSG_MoveRequest: {
      MoveMessage m;
      if (!ReadMoveMessage(d, n, m, why)) return false;
      Move(m, out);
      return true;
    }
    case KVMSG_Attack: {
      AttackMessage m;
      if (!ReadAttack(d, n, m, why)) return false;
      out.Id("attacker", m.attacker);
      out.Id("target", m.target);
      out.Float("flight_time", m.shot.flightTime);
      out.Float("start_time", m.shot.startTime);
      // The shot holds an attacker id of its own, separate from the message's; the label "shooter"
      // keeps the two apart in the text.
      out.Id("shooter", m.shot.attacker);
      out.Int("attack_kind", m.shot.attackKind);
      out.Float("impact_x", m.shot.impact[0]);
      out.Float("impact_y", m.shot.impact[1]);
      out.Float("impact_z", m.shot.impact[2]);
      out.Int("fire_direction", m.shot.fireDirection);
      out.Int("turn_cost_ap", m.shot.turnCostActionPoints);
      out.Int("turn_cost_energy", m.shot.turnCostEnergy);
      out.Int("shot_id", m.shot.shotId);
      out.Int("targets", static_cast<int64_t>(m.shot.targets.size()));
      // `targets` and `damages` run in parallel: damage i belongs to target i, so `damages` must
      // be at least as long as `targets`.
      for (size_t i = 0; i < m.shot.targets.size(); ++i) {
        out.Id("hit", m.shot.targets[i]);
        out.Int("damage", m.shot.damages[i]);
      }
      return true;
    }
    case KVMSG_CreateEntity:
    case KVMSG_CreateEntityRequest: {
      CreateEntityMessage m;
      if (!ReadCreateEntity(d, n, m, why)) return false;
      Creation(m, type == KVMSG_CreateEntity, out);
      return true;
    }
    case KVMSG_StartMission:
    case KVMSG_ShowMission: {
      uint32_t tick = 0;
      if (!ReadTickMessage(d, n, static_cast<GameMessageType>(type), tick, why)) return false;
      out.Int("server_tick", tick);
      return true;
    }
    case KVMSG_MoveFailed:
    case KVMSG_EndMove: {
      EntityID unit = kNoEntity;
      if (!ReadMoveNotice(d, n, static_cast<GameMessageType>(type), unit, why)) return false;
      out.Id("unit", unit);
      return true;
    }
    case KVMSG_MovePath: {
      MovePathMessage m;
      if (!ReadMovePath(d, n, m, why)) return false;
      out.Id("unit", m.unit);
      out.Int("attached", m.attached ? 1 : 0);
      // Only an attached move has a path to follow. Without one the text ends at "attached" 0, and
      // `Move` must not be called.
      if (m.attached) Move(m.move, out);
      return true;
    }
    case KVMSG_AttackRequest: {
      AttackRequestMessage m;
      if (!ReadAttackRequest(d, n, m, why)) return false;
      out.Id("attacker", m.attacker);
      out.Id("target", m.target);
      return true;
    }
    case KVMSG_EntityCommand: {
      EntityCommandMessage m;
      if (!ReadEntityCommand(d, n, m, why)) return false;
      out.Id("id", m.id);
      out.Int("key", m.key);
      out.Int("sub_kind", m.subKind);
      out.Int("value", m.value);
      // Sub-kinds 1 and 2 carry no data and get no line. For 3 and 4 the value printed above is
      // the byte count of this dump, so 8 bytes of service act data show as value 8.
      if (!m.data.empty()) out.Hex("data", m.data.data(), m.data.size());
      return true;
    }
    case KVMSG_ChangeWeather: {
      WeatherMessage m;
      // An index of one byte is at most 255, below the capacity of 256 passed here, so the index
      // alone never gets a message refused. A receiver with a smaller schedule may still refuse
      // what prints here.
      if (!ReadChangeWeather(d, n, kAnyWeatherCapacity, m, why)) return false;
      out.Float("wind_strength", m.windStrength);
      out.Float("wind_direction", m.windDirection);
      out.Float("temperature", m.temperature);
      out.Int("weather_type", m.type);
      out.Float("time", m.time);
      out.Int("index", m.index);
      return true;
    }
    case KVMSG_TurnControl: {
      uint8_t alliance = 0;
      if (!ReadTurnControl(d, n, alliance, why)) return false;
      out.Int("alliance", alliance);
      return true;
    }
    case KVMSG_Chat: {
      std::string text;
      if (!ReadChat(d, n, text, why)) return false;
      // Taken from the message size, not from `text`: a 10-byte message gives 6. The subtraction
      // is unsigned and would wrap below 4 bytes, so it must stay after the successful read.
      out.Int("length", static_cast<int64_t>(n - 4));
      out.Text("text", text);
      return true;
    }
    case KVMSG_SendEntOut: {
      SendEntOutMessage m;
      // The bytes do not say which side sent the message, so the stricter announcement is tried
      // first and the plain request second. A refusal leaves `m` unchanged, so a message with
      // direction 9 fails the first read, passes as a request if its ids are good, and prints the
      // exit fields as zeros. When both fail, `why` comes from the second read.
      if (!ReadSendEntOut(d, n, true, m, why) && !ReadSendEntOut(d, n, false, m, why)) return false;
      out.Id("cargo", m.cargo);
      out.Id("container", m.container);
      out.Float("x", m.x);
      out.Float("y", m.y);
      out.Float("z", m.z);
      out.Int("direction", m.direction);
      out.Int("direction_position", m.directionPosition);
      return true;
    }
    case KVMSG_Statistics: {
      StatisticsMessage m;
      if (!ReadStatistics(d, n, m, why)) return false;
      // These labels count from 0, "value0" to "value5", unlike the scrap labels of a creation,
      // which count from 1.
      for (int i = 0; i < 6; ++i) out.Int("value" + std::to_string(i), m.values[i]);
      out.Int("player", m.player);
      out.Int("mines", static_cast<int64_t>(m.mines.size()));
      for (const MineRecord& r : m.mines) {
        out.Id("mine", r.id);
        out.Float("deposit1", r.deposit1);
        out.Float("deposit2", r.deposit2);
      }
      return true;
    }
    case KVMSG_DestroyEntity: {
      EntityID id = kNoEntity;
      if (!ReadDestroyEntity(d, n, id, why)) return false;
      out.Id("id", id);
      return true;
    }
    case KVMSG_PlayerSetting: {
      PlayerSettingMessage m;
      if (!ReadPlayerSetting(d, n, m, why)) return false;
      out.Int("player", m.player);
      out.Int("setting", m.setting);
      out.Int("sub_kind", m.subKind);
      // The meaning of this field depends on the sub-kind: the byte count for a tube path (16),
      // the speed otherwise. A speed outside 0-3 has already been read as 0, so the text shows 0
      // and not the number sent.
      out.Int("value", m.subKind == kPlayerSettingTubePath ? static_cast<int64_t>(m.tubePath.size()) : m.speed);
      if (!m.tubePath.empty()) out.Hex("data", m.tubePath.data(), m.tubePath.size());
      return true;
    }
    case KVMSG_TubeCentersRequest:
    case KVMSG_TubeCentersCreated: {
      TubeCentersMessage m;
      if (!ReadTubeCenters(d, n, m, why)) return false;
      out.Int("part", m.part);
      out.Int("part_count", m.partCount);
      out.Int("records", static_cast<int64_t>(m.records.size()));
      out.Int("player", m.player);
      for (const TubeCenterRecord& r : m.records) {
        out.Line("node", std::to_string(r.x) + " " + std::to_string(r.z) + " " + std::to_string(r.height) + " " +
                             std::to_string(r.value1) + " " + std::to_string(r.value2));
        // Only created records have an id on the wire. It follows its node's line, so the two must
        // be read as a pair.
        if (type == KVMSG_TubeCentersCreated) out.Id("id", r.id);
      }
      return true;
    }
    case KVMSG_EntityCommandBatch: {
      CommandBatchMessage m;
      if (!ReadCommandBatch(d, n, m, why)) return false;
      // The order differs from the tube batches because this header stores the record count and
      // player before the part numbers.
      out.Int("records", static_cast<int64_t>(m.records.size()));
      out.Int("player", m.player);
      out.Int("part", m.part);
      out.Int("part_count", m.partCount);
      for (const EntityCommandRecord& r : m.records) {
        out.Id("id", r.id);
        out.Line("command", std::to_string(r.command) + " " + std::to_string(r.argument));
      }
      return true;
    }
    case KVMSG_TalkState: {
      int32_t state = 0;
      if (!ReadTalkState(d, n, state, why)) return false;
      out.Int("state", state);
      return true;
    }
    case KVMSG_GoInside: {
      GoInsideMessage m;
      if (!ReadGoInside(d, n, m, why)) return false;
      out.Id("entity", m.entity);
      out.Id("target", m.target);
      return true;
    }
    case KVMSG_TransferCargo: {
      TransferCargoMessage m;
      if (!ReadTransferCargo(d, n, m, why)) return false;
      out.Id("cargo", m.cargo);
      out.Id("destination", m.destination);
      out.Id("source", m.source);
      return true;
    }
    default:
      // Types without a layout are never refused; whatever follows the first two bytes is dumped,
      // so 6 bytes give a body of 4. The test also keeps the unsigned `n - 2` from wrapping on a
      // 1-byte message.
      if (n > 2) out.Hex("body", d + 2, n - 2);
      return true;
  }
}

}  // namespace

void RegisterGameMessageDescribers() {
  // Every type number below the count gets the same function, since `Describe` dispatches by
  // itself. A type added without a case there still prints, as a hex body.
  for (int type = 0; type < kGameMessageTypeCount; ++type) RegisterGameMessageDescriber(type, Describe);
}

}  // namespace kvz
