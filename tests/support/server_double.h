// A game server seam for tests that watch or steer some of what the engine asks of the game
// server: every operation goes to the program's game server unless the test overrides it. It
// serves the seam while it lives.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/combat_math.h"
#include "entities/entity.h"
#include "net/game_server.h"
#include "net/game_server_services.h"
#include "support/installed_for_life.h"

namespace kvz::test {

// Stands between code that talks to the game server through the GameServerServices seam and the
// program's own GameServer. Calls enter by the installed seam, and each one not overridden here or
// in a subclass passes unchanged through Real(), its result going straight back. A subclass
// overrides the operations it wants to watch or steer and can still call Real() to let the
// ordinary work happen. The double keeps no game state, so a steered answer changes what seam
// callers see and leaves the server's own state as it was.
class ServerDouble : public InstalledForLife<GameServerServices, GameServerServices, InstallServer> {
 public:
  // A subclass that returns a fixed mode here changes the answer for callers of the seam only;
  // Real().CombatMode() still gives the server's own.
  int32_t CombatMode() const override { return Real().CombatMode(); }
  int32_t TurnTimeLimit() const override { return Real().TurnTimeLimit(); }
  // No buffer size travels with `out`, so the caller must provide room for as many entries as the
  // server may write.
  int GetActivePlayers(int32_t* out) const override { return Real().GetActivePlayers(out); }
  // The 6 in the parameter is not enforced: the array arrives as a plain pointer, so the caller
  // must really have six floats behind it.
  void SetPlayerStatistics(int player, const float values[6]) override { Real().SetPlayerStatistics(player, values); }
  const PlayerStatistics* GetPlayerStatistics(int player) const override { return Real().GetPlayerStatistics(player); }
  void RecordUnitStatistic(Entity* entity, bool created) override { Real().RecordUnitStatistic(entity, created); }
  void GenerateWeather() override { Real().GenerateWeather(); }
  void EndTurn(bool forced, int player) override { Real().EndTurn(forced, player); }
  void OnTurnTimeExpired() override { Real().OnTurnTimeExpired(); }
  // The path goes on as the same raw pointer; the double neither keeps nor frees it.
  void MoveUnit(Entity* unit, FRPath* path, EntityID enter) override { Real().MoveUnit(unit, path, enter); }
  void EndMove(EntityID id, int player) override { Real().EndMove(id, player); }
  int32_t EntityCommand(EntityID id, int32_t command, int32_t argument) override {
    return Real().EntityCommand(id, command, argument);
  }
  void SendUnitSpeed(int player, int setting, int speed) override { Real().SendUnitSpeed(player, setting, speed); }
  bool IsNetworkGame() const override { return Real().IsNetworkGame(); }
  bool IsNetworkServer() const override { return Real().IsNetworkServer(); }
  void OnKeyEntityLost(Entity* entity) override { Real().OnKeyEntityLost(entity); }
  void CheckPlayerEliminated(Entity* entity) override { Real().CheckPlayerEliminated(entity); }
  // The server's answer is returned as it is, so a refusal reaches the caller. An override that
  // only watches must return it too.
  bool GoInside(Entity* entity, EntityID transport, bool checkSpace) override {
    return Real().GoInside(entity, transport, checkSpace);
  }
  bool SendEntityOut(Entity* transport, EntityID cargo) override { return Real().SendEntityOut(transport, cargo); }
  void TransferCargo(Entity* cargo, Entity* destination, Entity* source) override {
    Real().TransferCargo(cargo, destination, source);
  }
  // The attack record has a single owner, so it has to be moved on. An override that wants to look
  // at the record must do so before forwarding it, because `group` must not be relied on
  // afterwards.
  Bullet* AttackUnit(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group) override {
    return Real().AttackUnit(attacker, target, std::move(group));
  }
  void SetEntityValue(EntityID id, int32_t key, int32_t value) override { Real().SetEntityValue(id, key, value); }
  void SendServiceAct(EntityID server, int32_t command, EntityID target, int32_t amount) override {
    Real().SendServiceAct(server, command, target, amount);
  }
  void DestroyEntity(EntityID id) override { Real().DestroyEntity(id); }
  Entity* CreateScrapHeap(const char* name, int owner, int32_t x, int32_t z, int32_t facing,
                          const ScrapResources& amounts) override {
    return Real().CreateScrapHeap(name, owner, x, z, facing, amounts);
  }
  Entity* CreatePlacedEntity(const char* name, int owner, int32_t x, int32_t z, int32_t height,
                             int32_t facing) override {
    return Real().CreatePlacedEntity(name, owner, x, z, height, facing);
  }
  Entity* CreateProducedUnit(const char* name, int owner, int32_t x, int32_t z, int32_t height, int32_t facing,
                             uint16_t carriedTypeCode, int32_t upgradeLevel) override {
    return Real().CreateProducedUnit(name, owner, x, z, height, facing, carriedTypeCode, upgradeLevel);
  }
  Entity* CreateDeployedEntity(const char* name, int owner, int32_t x, int32_t z, int32_t facing) override {
    return Real().CreateDeployedEntity(name, owner, x, z, facing);
  }
  Entity* CreatePlacedBuilding(const char* name, int owner, int32_t x, int32_t z, int32_t facing,
                               uint8_t creatorsWanted, int32_t upgradeLevel) override {
    return Real().CreatePlacedBuilding(name, owner, x, z, facing, creatorsWanted, upgradeLevel);
  }
  Entity* CreateEaiBuilding(const EAIBuildingOrder& order) override { return Real().CreateEaiBuilding(order); }

 protected:
  // Asks for the server on every call, so no reference is held that could go stale. It names the
  // GameServer itself and not the installed seam; forwarding to the seam would come back to this
  // double without end.
  static GameServer& Real() { return GetGameServer(); }
};

}  // namespace kvz::test
