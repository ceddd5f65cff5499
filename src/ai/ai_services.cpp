// The computer players as the engine reaches them: each player record's tactical AI, and the
// groups of the AIs as the per-player tactical-AI records of the entities. A player without an
// AI (no player table, or a table made without the AIs) answers as a player that has none:
// nothing to plan, close or run, no record.
#include "ai/ai_services.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "ai/ait.h"
#include "ai/eai_plan.h"
#include "ai/tai_group.h"
#include "ai/tai_trace.h"
#include "ai/tube_pathfinder.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "game/game_state.h"

namespace kvz {
namespace {

// The range test comes before the table look-up, so a caller may pass an index such as -1. Null
// also stands for a missing record or a record without an AI, which is why each caller tests the
// pointer.
AIT* AiOf(int player) {
  if (player < 0 || player >= kPlayerCount) return nullptr;
  PlayerRecord* record = GetGameState().Player(player);
  return record ? record->tacticalAi : nullptr;
}

// The bound here is the size of the entity's slot array, not the player count. A null entity is
// accepted, but the state of a non-null one is read without a test.
TAIGroup* RecordOf(const Entity* entity, int player) {
  if (entity == nullptr || player < 0 || player >= kTacticalAiSlots) return nullptr;
  return entity->state->tacticalAiGroups[player];
}

// Adds without wrapping round; zero or negative amounts leave the sum as it is. With a sum of
// 4294967290 and an amount of 10, the 64-bit total is 4294967300, so the result stays at
// 4294967295.
uint32_t AddClamped(uint32_t sum, int32_t amount) {
  if (amount <= 0) return sum;
  const uint64_t total = static_cast<uint64_t>(sum) + static_cast<uint32_t>(amount);
  return total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(total);
}

class TacticalAiServices final : public ComputerPlayerServices {
 public:
  void MakeTacticalAi(PlayerRecord& record) override {
    auto ai = std::make_unique<AIT>();
    // The plain pointer has to be taken before the move, which leaves `ai` empty. It owns nothing:
    // tacticalAiPart keeps the object alive, so the two fields must change together.
    record.tacticalAi = ai.get();
    record.tacticalAiPart = std::move(ai);
  }
  std::unique_ptr<EAIPlan> MakeEaiPlan() override { return MakeEAIBuildPlan(); }
  std::unique_ptr<TubePathfinder> MakeTubePathfinder() override { return MakeAiTubePathfinder(); }
  void NewGroupCommand(int player) override {
    if (AIT* ai = AiOf(player)) {
      // Named so that it lives to the end of the block and covers the whole call; an unnamed
      // temporary would end on this line.
      TaiTracePlayerScope running(player);
      ai->NewGroupCommand();
    }
  }
  void CloseTurn(int player) override {
    if (AIT* ai = AiOf(player)) {
      TaiTracePlayerScope running(player);
      ai->CloseTurn();
    }
  }
  void SetRunFlag(int player, bool run) override {
    if (AIT* ai = AiOf(player)) ai->runFlag = run ? 1 : 0;
  }
  bool RunFlag(int player) override {
    const AIT* ai = AiOf(player);
    return ai != nullptr && ai->runFlag != 0;
  }
  bool IsWorking(int player) override {
    const AIT* ai = AiOf(player);
    return ai != nullptr && ai->IsWorking();
  }
  void RunRealTime(int player) override {
    if (AIT* ai = AiOf(player)) ai->RunRealTime();
  }

  bool HasRecord(Entity* entity, int player) override { return RecordOf(entity, player) != nullptr; }
  void ClearMarked(Entity* entity, int player) override {
    TAIGroup* record = RecordOf(entity, player);
    // Compares the whole word rather than testing a bit, so a record with any further mark flag
    // set keeps them all.
    if (record != nullptr && record->markFlags == TAIGroup::kMarked) record->markFlags = 0;
  }
  void AddDamageDealt(Entity* entity, int player, int32_t damage) override {
    if (TAIGroup* record = RecordOf(entity, player)) record->damageDealt = AddClamped(record->damageDealt, damage);
  }
  // A hit of zero damage still sets the flag, though the sum stays the same. The flag is OR-ed in,
  // so the other bits of the word survive.
  void RecordHitTaken(Entity* entity, int player, int32_t damage, Entity* attacker,
                      int attackerRecordPlayer) override {
    TAIGroup* record = RecordOf(entity, player);
    if (record == nullptr) return;
    record->flags |= TAIGroup::kAttacked;
    record->losses = AddClamped(record->losses, damage);
    // An attacker that is null or has no record leaves this null, so a later hit can still fill
    // it; once set, later hits don't replace it.
    if (record->attackerGroup == nullptr) record->attackerGroup = RecordOf(attacker, attackerRecordPlayer);
  }

  void RemoveFromTaiGroup(TAIGroup* group, Entity* entity) override {
    if (group != nullptr) group->RemoveUnit(entity);
  }
  const TAIUnitList* TaiGroupUnits(const TAIGroup* group) override { return group ? group->units.get() : nullptr; }
};

}  // namespace

ComputerPlayerServices& ProgramComputerPlayers() {
  static TacticalAiServices services;
  return services;
}

namespace {

// Visits in rising player index. The AI pointer is tested before the call, so a visitor may use it
// directly.
template <typename Visit>
void ForComputerPlayers(Visit visit) {
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record != nullptr && record->control == kPlayerComputer && record->tacticalAi != nullptr) {
      visit(p, *record);
    }
  }
}

// Every computer player's AI takes its player index and starts.
void StartComputerPlayerAis() {
  // The index is set first, so that it is already in place when Init runs.
  ForComputerPlayers([](int p, PlayerRecord& record) {
    record.tacticalAi->SetPlayerIndex(p);
    record.tacticalAi->Init();
  });
}

}  // namespace

// The start loop ends before the planning loop begins, so no AI plans while another still waits
// for its start. Without a fresh start nothing is planned here.
void InitComputerPlayers(bool freshStart) {
  StartComputerPlayerAis();
  if (!freshStart) return;
  // The first turn is alliance 0's: its computer players plan it now; the turn start gives them
  // their run flag.
  ForComputerPlayers([](int p, PlayerRecord& record) {
    // Goes to the program's own services, so a replacement set with InstallComputerPlayers does
    // not see this call.
    if (record.alliance == 0) ProgramComputerPlayers().NewGroupCommand(p);
  });
}

// The terrain analysis does not ask who controls the local player: a human's record with an AI
// gets it too, on the server and elsewhere. On the server it follows the start of the computer
// players' AIs.
void StartNetworkComputerPlayers(bool server, int localPlayer) {
  if (server) StartComputerPlayerAis();
  PlayerRecord* local = GetGameState().Player(localPlayer);
  if (local != nullptr && local->tacticalAi != nullptr) local->tacticalAi->AnalyseTerrainOnly();
}

// Each matching player plans before its run flag goes up, and is finished before the next one
// begins. Players of other alliances keep their flag unchanged.
void ResumeComputerPlayers(int alliance) {
  ForComputerPlayers([alliance](int p, PlayerRecord& record) {
    if (record.alliance != alliance) return;
    ProgramComputerPlayers().NewGroupCommand(p);
    ProgramComputerPlayers().SetRunFlag(p, true);
  });
}

}  // namespace kvz
