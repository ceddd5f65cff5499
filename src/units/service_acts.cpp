// What every unit that serves others does to its target: see service_acts.h.
#include "units/service_acts.h"

#include <algorithm>

#include "entities/entity.h"
#include "base/text_database.h"
#include "entities/engine_links.h"
#include "entities/entity_state.h"
#include "entities/upgrade_table.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// Compares against the remaining room, so a value already above its maximum is left alone, not
// lowered. With 90 of 100 and an amount of 25 it adds 10 and returns 10.
int32_t Raise(int32_t& value, int32_t maximum, int32_t amount) {
  if (amount <= 0 || value >= maximum) return 0;
  const int32_t given = std::min(amount, maximum - value);
  value += given;
  return given;
}

}  // namespace

int32_t GiveEnergy(Entity& target, int32_t amount) {
  return Raise(target.state->energy, target.state->maxEnergy, amount);
}

int32_t GiveHealth(Entity& target, int32_t amount) {
  return Raise(target.state->health, target.state->maxHealth, amount);
}

// Negative levels count as 0, and a target already at the highest level leaves early without an
// event. The new level must be set before the parameters are recalculated from it, and the mission
// hears of the upgrade last, when both are in place.
int32_t GrantUpgradeLevels(Entity& target, int32_t levels) {
  const int32_t from = target.state->upgradeLevel;
  const int32_t to = std::min(from + std::max(levels, 0), kMaxUpgradeLevel);
  if (to <= from) return 0;
  target.SetUpgradeLevel(to);
  target.RecalculateParameters();
  Missions().OnUnitUpgraded(&target);
  return to - from;
}

// Only the computer that runs the server sends, so a copy replaying the act elsewhere does not
// announce it again.
void AnnounceServiceAct(Entity& server, int32_t command, EntityID target, int32_t amount) {
  if (IsNetworkGameRunning() && server.computerRunHere) {
    Server().SendServiceAct(server.Id(), command, target, amount);
  }
}

void GiveServiceWarning(const char* key, const char* voice) {
  Ui().AddListMessage(MessageListId::kGame, Texts().Get(key), false);
  links::PlaySound(voice, "data\\sounds\\voice");
}

}  // namespace kvz
