// The program-wide game state, player records, options and lists, with their resets.
#include "game/game_state.h"

#include <algorithm>

#include "base/log_manager.h"
#include "game/game_constants.h"
#include "game/group_orders.h"
#include "net/game_server_services.h"
#include "net/net_services.h"

namespace kvz {

// Indexed by ResourceKind, so the order must follow that enumeration.
const char* const kResourceNameKeys[kResourceCount] = {
    "bm_iron", "bm_aldinium", "bm_steel", "bm_highsteel", "bm_energy", "bm_water",
};

// ---------------------------------------------------------------- PlayerRecord

PlayerRecord::PlayerRecord(int index) : index_(index) { groupOrders = new GroupOrderList(); }

PlayerRecord::~PlayerRecord() { ReleaseOwned(); }

// May run twice on one record, as when Destroy is followed by the destructor: each pointer is null
// after its object is freed, and the second pass finds nothing to free.
void PlayerRecord::ReleaseOwned() {
  name.clear();
  isleFolder.clear();
  // The tactical AI before the economy, which it asks for items; the economy clears itself as it
  // goes.
  tacticalAiPart.reset();
  // The plain pointer refers to the object just freed through its part, so it is cleared with it.
  // An object that was set without a part is only forgotten here, not deleted.
  tacticalAi = nullptr;
  economyPart.reset();
  economy = nullptr;
  delete groupOrders;
  groupOrders = nullptr;
  FreeBuffers();
  for (auto& list : nameLists) list = {};
}

// Leaves the unit speed, team mask, turn time limits, average levels and upgrades, economy,
// tactical AI and group orders as they are. The capacities are read from the game constants at
// this moment, so values from the constants file count only if it was loaded before.
void PlayerRecord::Reset() {
  name.clear();
  isleFolder.clear();
  stocks[kResourceIron] = 100.0f;
  stocks[kResourceAldinium] = 100.0f;
  stocks[kResourceSteel] = 40000.0f;
  stocks[kResourceHighSteel] = 0.0f;
  stocks[kResourceEnergy] = 80000.0f;
  stocks[kResourceWater] = 400.0f;
  // The first (base level) value of each headquarters reserve.
  capacities[kResourceIron] = static_cast<float>(EconomyHQ_ReserveIron[0]);
  capacities[kResourceAldinium] = static_cast<float>(EconomyHQ_ReserveAldinium[0]);
  capacities[kResourceSteel] = static_cast<float>(EconomyHQ_ReserveSteel[0]);
  capacities[kResourceHighSteel] = static_cast<float>(EconomyHQ_ReserveHighSteel[0]);
  capacities[kResourceEnergy] = static_cast<float>(EconomyHQ_ReserveEnergy[0]);
  capacities[kResourceWater] = static_cast<float>(EconomyHQ_ReserveWater[0]);
  control = kPlayerEmpty;
  alliance = 0;
  // Only the head of the list is dropped; the entities themselves are not freed here.
  entityList = nullptr;
  for (int r = 0; r < kResourceCount; ++r) {
    productionRates[r] = 0.0f;
    lowWarning[r] = 1;
    emptyWarning[r] = 1;
  }
  lost = false;
  nextEntitySerial = 1;
  for (auto& list : nameLists) list = {};
  missionFlags = 0;
  iq = 0;
  FreeBuffers();
}

// Each limit is corrected on its own: (-5, 90) stores 0 and 90. The two are not compared with each
// other.
void PlayerRecord::SetTurnTimeLimit(int32_t minimum, int32_t maximum) {
  minTurnTime = minimum < 0 ? 0 : minimum;
  maxTurnTime = maximum < 0 ? 0 : maximum;
}

void PlayerRecord::AllocateBuffers() {
  // A second call replaces the set and frees the old one, so pointers into the earlier buffers
  // must not be kept.
  moveBuffers = std::make_unique<MoveBufferSet>();
}

void PlayerRecord::FreeBuffers() {
  moveBuffers.reset();
}

void PlayerRecord::Destroy() {
  LogTai("\n deleting player : %d", index_);
  ReleaseOwned();
}

// ---------------------------------------------------------------- PlayerTable

PlayerTable::PlayerTable() {
  for (int i = 0; i < kPlayerCount; ++i) records_[static_cast<size_t>(i)] = std::make_unique<PlayerRecord>(i);
}

// The checked way to a record; operator[] uses the number as it is and needs one in 0..12.
PlayerRecord* PlayerTable::Find(int player) {
  if (player < 0 || player >= kPlayerCount) return nullptr;
  return records_[static_cast<size_t>(player)].get();
}

// ---------------------------------------------------------------- GameStateStruct

void GameStateStruct::AllocatePlayerTable() {
  if (playerTable) return;
  playerTable = std::make_unique<PlayerTable>();
  playerCount = kPlayerCount;
}

void GameStateStruct::FreePlayerTable() {
  if (!playerTable) return;
  // Destroy writes the log lines and releases the contents while the table still exists. The
  // destructors that run at the reset below then have nothing left to free.
  for (int i = kPlayerCount - 1; i >= 0; --i) (*playerTable)[i].Destroy();
  playerTable.reset();
  playerCount = 0;
}

PlayerRecord* GameStateStruct::Player(int player) {
  return playerTable ? playerTable->Find(player) : nullptr;
}

// Duplicates are not filtered: adding a player twice takes two of the alliance's 13 places.
bool GameStateStruct::AddAllianceMember(int alliance, int player) {
  if (alliance < 0 || alliance > 1 || player < 0 || player >= kPlayerCount) return false;
  uint32_t& count = allianceMemberCount[alliance];
  if (count >= static_cast<uint32_t>(kPlayerCount)) return false;
  allianceMembers[alliance][count++] = player;
  return true;
}

// ---------------------------------------------------------------- GameOptions

void GameOptions::SetUnitSpeed(int speed) {
  if (speed >= 4) speed = 0;
  unitSpeed = speed;
  GameStateStruct& state = GetGameState();
  // There is no local record before the player table is made; the option is stored and sent all
  // the same.
  if (PlayerRecord* local = state.LocalPlayer()) local->unitSpeed = speed;
  // The unit speed chosen in the options reaches every computer.
  Server().SendUnitSpeed(state.localPlayer, 0, speed);
}

void GameOptions::SetUnitSelectionMode(int mode) {
  if (mode >= 0 && mode <= 2) unitSelectionMode = mode;
}

void GameOptions::SetDifficultyFromMenu(int listIndex) {
  static constexpr int32_t kStored[3] = {1, 0, 2};
  if (listIndex >= 0 && listIndex <= 2) difficulty = kStored[listIndex];
}

// ---------------------------------------------------------------- lists

GameLists::GameLists() {
  allowedCommands.reserve(64);
  spawnPoints.reserve(64);
}

// ---------------------------------------------------------------- program-wide access

GameStateStruct& GetGameState() {
  static GameStateStruct state;
  return state;
}

GameOptions& GetGameOptions() {
  static GameOptions options;
  return options;
}

HudPanels& GetHudPanels() {
  static HudPanels panels;
  return panels;
}

EdgeIconRange& GetEdgeIconRange() {
  static EdgeIconRange range;
  return range;
}

GameFlags& GetGameFlags() {
  static GameFlags flags;
  return flags;
}

GameLists& GetGameLists() {
  static GameLists lists;
  return lists;
}

bool HudLockAllows(int32_t actionId) {
  if (!GetGameFlags().commandRestriction) return true;
  const std::vector<int32_t>& allowed = GetGameLists().allowedCommands;
  return std::find(allowed.begin(), allowed.end(), actionId) != allowed.end();
}

// Walks the tree with its own stack, because plain destruction would recurse once per level and a
// very deep tree could exhaust the call stack. For a root with children A and B, B is freed first,
// then A, then the root. The child pointers in the tree must not be null.
void FreeNodeTree(std::unique_ptr<NodeTree>& node) {
  std::vector<std::unique_ptr<NodeTree>> pending;
  if (node) pending.push_back(std::move(node));
  while (!pending.empty()) {
    // The reference stays valid when `pending` grows below, since the vector holds pointers and
    // the node itself does not move.
    NodeTree& top = *pending.back();
    if (top.children.empty()) {
      pending.pop_back();
    } else {
      pending.push_back(std::move(top.children.back()));
      // Removes the null pointer the move left behind; otherwise the next pass over this node
      // would push that null and dereference it.
      top.children.pop_back();
    }
  }
}

// Assigns fresh values to the existing objects, so references obtained from the access functions
// stay valid. HUD windows are not closed, only their slots cleared, and NetworkGameFlag and
// LobbyStartFlag keep their values.
void ResetGameState() {
  GetGameState() = GameStateStruct{};
  GetGameOptions() = GameOptions{};
  GetHudPanels() = HudPanels{};
  GetGameFlags() = GameFlags{};
  // The game message list is the interface's, which lives as long as the program.
  MessageList* gameMessages = GetGameLists().gameMessages;
  GetGameLists() = GameLists{};
  GetGameLists().gameMessages = gameMessages;
  GetEdgeIconRange() = EdgeIconRange{};
}

// The network code's program-wide bytes live with the game state, which the game core below the
// network reads them beside.
uint8_t& NetworkGameFlag() {
  // Returned by reference, so callers set the flag through this function as well as read it.
  static uint8_t flag = 0;
  return flag;
}

uint8_t& LobbyStartFlag() {
  static uint8_t flag = 0;
  return flag;
}

}  // namespace kvz
