// The computer player tests' world: see ai_world.h.
#include "support/ai_world.h"

#include <cstdio>

#include "ai/tai_trace.h"
#include "ai/player_command_table.h"
#include "base/log_manager.h"
#include "datakit/template_writer.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_pass.h"
#include "entities/entity_world.h"
#include "entities/template_loading.h"
#include "game/player_visibility.h"
#include "mission/object_files.h"
#include "net/game_server.h"
#include "render/const_anim.h"

namespace kvz::test {

// ---------------------------------------------------------------- UnitScript

UnitScript& Script() {
  // One script serves every ScriptedUnit and the tests alike. It lives as long as the program, so
  // AiWorldTest resets it both before and after each test.
  static UnitScript script;
  return script;
}

void UnitScript::Answer(const std::string& routine, std::vector<int32_t> answers, EntityID unit) {
  // A second Answer for the same routine and unit adds to the queue instead of replacing it, while
  // Always overwrites.
  std::vector<int32_t>& queue = answers_[{unit, routine}];
  queue.insert(queue.end(), answers.begin(), answers.end());
}

void UnitScript::Always(const std::string& routine, int32_t answer, EntityID unit) { always_[{unit, routine}] = answer; }

// Both queues are tried before either standing answer, so an answer queued for every unit wins
// over a standing answer of this very unit. With {1, 2} queued and Always 0, three calls give 1, 2
// and 0.
std::optional<int32_t> UnitScript::Take(const Entity& unit, const std::string& routine, const std::string& arguments) {
  char id[16];
  std::snprintf(id, sizeof id, " 0x%x", unit.Id());
  // The call is recorded before an answer is looked up, so calls that end in the real routine are
  // listed and counted too.
  calls_.push_back(routine + id + (arguments.empty() ? "" : " " + arguments));
  for (EntityID who : {unit.Id(), kEveryUnit}) {
    auto it = answers_.find({who, routine});
    if (it != answers_.end() && !it->second.empty()) {
      const int32_t answer = it->second.front();
      // A used-up queue stays in the map as an empty vector, which is why the test above checks
      // for emptiness as well as for presence.
      it->second.erase(it->second.begin());
      return answer;
    }
  }
  for (EntityID who : {unit.Id(), kEveryUnit}) {
    auto it = always_.find({who, routine});
    if (it != always_.end()) return it->second;
  }
  // No answer makes ScriptedUnit::Run call the base class's routine.
  return std::nullopt;
}

int UnitScript::Count(const std::string& prefix) const {
  int n = 0;
  // rfind from position 0 matches at the start only. The prefix "RTCommandMove" also counts
  // RTCommandMoveToTarget calls; "RTCommandMove " with a space at the end leaves them out.
  for (const std::string& call : calls_) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

void UnitScript::Reset() {
  answers_.clear();
  always_.clear();
  calls_.clear();
}

// ---------------------------------------------------------------- AiTraceRecorder

AiTraceRecorder::AiTraceRecorder() {
  // The sink holds this recorder's address, so the recorder must stay in place while installed;
  // the header deletes its copying for that.
  SetTaiTraceSink([this](const std::string& line) { lines_.push_back(line); });
}

AiTraceRecorder::~AiTraceRecorder() { SetTaiTraceSink(nullptr); }

std::vector<std::string> AiTraceRecorder::Of(const std::string& what) const {
  std::vector<std::string> out;
  for (const std::string& line : lines_) {
    // "tai P what ..."
    const size_t player = line.find(' ');
    // A line without a space passes npos on, since npos + 1 would wrap to 0 and search from the
    // start again.
    const size_t word = player == std::string::npos ? player : line.find(' ', player + 1);
    if (word == std::string::npos) continue;
    const std::string rest = line.substr(word + 1);
    // The word must end the line or be followed by a space, so "move" does not match a longer
    // word. In "tai 1 move 0x5 10 20" the spaces found are at 3 and 5, and "1 move 0x5 10 20" is
    // kept.
    if (rest == what || rest.rfind(what + " ", 0) == 0) out.push_back(line.substr(player + 1));
  }
  return out;
}

std::vector<int32_t> AiTraceRecorder::States(int player) const {
  std::vector<int32_t> states;
  // The space after the number keeps player 1 from matching the lines of player 11.
  const std::string prefix = "tai " + std::to_string(player) + " state ";
  for (const std::string& line : lines_) {
    if (line.rfind(prefix, 0) == 0) states.push_back(std::stoi(line.substr(prefix.size())));
  }
  return states;
}

// ---------------------------------------------------------------- AiWorldTest

// The object creation of the program, with the units of a scripted placement made as scripted
// units of their movement class; templates read as the entity world reads them.
class AiWorldTest::Creation final : public ObjectCreationServices {
 public:
  Entity* CreateUnit(const char* templateName, int player, EntityID id) override {
    return CreateObjectUnit(templateName, player, id, scripted ? &Scripted : nullptr);
  }
  void InitUnit(Entity* entity) override { InitObjectUnit(entity); }
  ScenarioCondition* ParseCondition(const DefToken* tokens, int32_t count, ScenarioCondition* front) override {
    return EntityWorld::Objects().ParseCondition(tokens, count, front);
  }
  void FreeCondition(ScenarioCondition* chain) override { EntityWorld::Objects().FreeCondition(chain); }
  int32_t BuildActionId(int32_t typeCode) override { return EntityWorld::Objects().BuildActionId(typeCode); }
  ScenarioCommand* BuildScenarioCommandTree(const DefBlock& block) override {
    return EntityWorld::Objects().BuildScenarioCommandTree(block);
  }
  void FreeScenarioCommandTree(ScenarioCommand* tree) override { EntityWorld::Objects().FreeScenarioCommandTree(tree); }
  bool scripted = false;

 private:
  static Entity* Scripted(const UnitTemplate& t) {
    // Whatever is not of category unit gets its ordinary class, so buildings stay real even when a
    // scripted placement is asked for.
    if (t.category != kCategoryUnit) return CreateEntityByClassName(t.className);
    switch (static_cast<MoveKind>(t.movementKind)) {
      case MoveKind::Air:
        return new ScriptedUnit<AirUnit>();
      case MoveKind::SmallWater:
      case MoveKind::Water:
        return new ScriptedUnit<WaterUnit>();
      case MoveKind::Static:
        return new ScriptedUnit<StationaryUnit>();
      default:
        // Every movement kind not named above becomes a land unit.
        return new ScriptedUnit<LandUnit>();
    }
  }
};

// Constructor and destructor are defined here because Creation is complete only in this file, and
// the unique_ptr member needs the full type to delete it.
AiWorldTest::AiWorldTest() = default;
AiWorldTest::~AiWorldTest() = default;

void AiWorldTest::SetUp() {
  GridTest::SetUp();
  ResetPlayerVisibility();
  ResetCombatMath();
  ResetBulletList();
  ResetPlayerCommandTable();
  ResetAttackOrderTable();
  Script().Reset();
  // The local human player 0 (alliance 0) against the computer player 1 (alliance 1), by day,
  // alliance 0 on turn.
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < 2; ++p) {
    game.AddAllianceMember(p, p);
    game.Player(p)->alliance = p;
    // One bit per player: 1 for player 0, 2 for player 1.
    game.Player(p)->teamMask = 1 << p;
    game.Player(p)->control = p == 0 ? kPlayerHuman : kPlayerComputer;
  }
  game.localPlayer = 0;
  game.allianceWithTurn = 0;
  game.isDay = true;
  // A failed ASSERT leaves SetUp at once with creation_ still null, and TearDown runs all the
  // same.
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::DemoTemplateFiles()));
  ASSERT_EQ(Prepare(), 0);
  creation_ = std::make_unique<Creation>();
  // Only a raw pointer is handed over; creation_ keeps the ownership, so TearDown uninstalls it
  // before freeing it.
  InstallObjectCreation(creation_.get());
  // The game clock runs at speed 1, as in a mission: the turn's minimal time passes.
  GetFrameState().SetGameSpeed(1.0f);
  SetGameTime(0.0f);
}

void AiWorldTest::TearDown() {
  GameStateStruct& game = GetGameState();
  for (const std::unique_ptr<AIT>& ai : ownedAis_) {
    for (int p = 0; p < kPlayerCount; ++p) {
      // Only pointers to AIs owned by this fixture are cleared, before ownedAis_ frees them; an AI
      // that a record got elsewhere is left alone.
      if (PlayerRecord* record = game.Player(p); record && record->tacticalAi == ai.get()) record->tacticalAi = nullptr;
    }
  }
  ResetBulletList();
  // The entities go while the AIs still exist, because an entity's destruction can take it out of
  // its AI's groups.
  DeleteAllEntities();
  ownedAis_.clear();
  InstallObjectCreation(nullptr);
  creation_.reset();
  Script().Reset();
  ResetAttackOrderTable();
  ResetPlayerCommandTable();
  ResetPlayerVisibility();
  grid_.reset();
  ConstAnim::release(ConstAnim::kMission);
  ConstAnim::release(ConstAnim::kPermanent);
  GridTest::TearDown();
}

Grid& AiWorldTest::LoadArchipelago(const datakit::Archipelago& archipelago) {
  EXPECT_TRUE(archipelago.Write(dir_.path())) << archipelago.Error();
  archipelago.NameIsleFolders();
  Grid& grid = Build();
  // This changes the grid just built, so it has to follow Build.
  archipelago.RestoreNoIsle(grid);
  for (const auto& [column, row] : archipelago.BlockedTiles()) {
    EXPECT_NE(Place("rock", kObjectPlayer, TileCentre(column), TileCentre(row), false), nullptr);
  }
  return grid;
}

Grid& AiWorldTest::LoadCellMaps(const std::vector<const datakit::CellMap*>& maps) {
  using datakit::CellMap;
  datakit::Archipelago terrain;
  // All maps are merged into one terrain first, because the grid is loaded once for all of them.
  for (const CellMap* map : maps) EXPECT_TRUE(map->AddTerrain(terrain)) << terrain.Error();
  Grid& grid = LoadArchipelago(terrain);
  auto place = [this](const char* name, const datakit::MapCell& c) {
    Place(name, kObjectPlayer, CellMap::WorldCentre(c.x), CellMap::WorldCentre(c.z), false);
  };
  for (const CellMap* map : maps) {
    for (const datakit::MapCell& c : map->Occupied()) place("lightinfantry", c);
    for (const datakit::CellRect& r : map->Rects()) {
      // The rectangle's bounds are inclusive: x0 = 2 and x1 = 4 cover three cells.
      for (int32_t z = r.z0; z <= r.z1; ++z) {
        for (int32_t x = r.x0; x <= r.x1; ++x) {
          if (map->At(x, z) == 'B') place("lightinfantry", {x, z});
        }
      }
    }
    for (const datakit::MapCell& c : map->Blockers()) place("dummy", c);
    for (const datakit::MapCell& c : map->Tubes()) place("railwaytube", c);
  }
  return grid;
}

Entity* AiWorldTest::Place(const char* templateName, int player, int x, int z, bool scripted) {
  // The flag is raised only around this one creation, so units that come into being later in the
  // test are real ones.
  creation_->scripted = scripted;
  EntityCreateInfo info;
  info.templateName = templateName;
  info.owner = player;
  info.x = x;
  info.z = z;
  info.height = -1;
  Entity* entity = GetGameServer().CreateEntity(info);
  creation_->scripted = false;
  EXPECT_NE(entity, nullptr) << templateName;
  return entity;
}

Entity* AiWorldTest::PlaceOnTile(const char* templateName, int player, int column, int row, bool scripted) {
  // TileCentre maps tile 1024 to 1024 * 64 + 32 - 65536 = 32.
  return Place(templateName, player, TileCentre(column), TileCentre(row), scripted);
}

AIT& AiWorldTest::Ai(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  if (record->tacticalAi == nullptr) {
    // Each AI is allocated on its own, so the record's pointer stays valid when the vector grows.
    ownedAis_.push_back(std::make_unique<AIT>());
    record->tacticalAi = ownedAis_.back().get();
  }
  return *record->tacticalAi;
}

// The state is checked before each frame, so an idle AI gives 0 and one that finishes in its third
// call gives 3. Time goes on from now_, so successive runs follow each other on the clock.
int AiWorldTest::RunFrames(AIT& ai, int budget, float frame, bool worldFrames) {
  for (int n = 0; n < budget; ++n) {
    if (!ai.IsWorking() || ai.runFlag == 0) return n;
    SetGameTime(now_ + frame);
    if (worldFrames) {
      // SetGameTime has already moved now_, so entities, bullets and then the AI all see the new
      // frame's time.
      RunEntityPass(now_);
      GetBulletList().Update(now_);
    }
    ai.RunRealTime();
  }
  // An AI that finishes in the very last frame allowed is caught here and still counts as a
  // success.
  if (!ai.IsWorking() || ai.runFlag == 0) return budget;
  ADD_FAILURE() << "the AI of player " << static_cast<int>(ai.playerIndex) << " still works after " << budget
                << " frames (work state " << ai.workState << ")";
  return -1;
}

std::string AiWorldTest::TaiLog() {
  // Opening the logs starts them afresh: what was written before is kept here.
  LogManager().CloseAll();
  // Each call adds only what was written since the logs were last opened, so the returned text
  // grows without repeating itself.
  if (dir_.Exists("logs/tai.log")) taiLog_ += dir_.Read("logs/tai.log");
  LogManager().OpenGameLogs();
  return taiLog_;
}

}  // namespace kvz::test
