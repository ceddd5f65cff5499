// The unit tests' world: see unit_world.h.
#include "units/unit_world.h"

#include <algorithm>

#include "datakit/model_writer.h"
#include "entities/attack_payload.h"
#include "entities/entity_class_table.h"
#include "entities/mesh_entity.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "units/unit_commands.h"

namespace kvz::test {

namespace {

// The models a test loaded stay cached by folder and name, and the next test writes other files
// under the same names: every test starts and ends with empty caches.
void ReleaseModelCaches() {
  ConstAnim::release_mission();
  ConstAnim::release_permanent();
  ConstMesh::release_mission();
  ConstMesh::release_permanent();
}

}  // namespace

void UnitWorldTest::SetUp() {
  ReleaseModelCaches();
  GridTest::SetUp();
  // The base fixture brings the entity world with its player table, so the alliances are set up
  // only after it.
  RulesWorld::SetUpAlliances();
  ResetCombatMath();
  ResetBulletList();
  ResetPlayerCommandTable();
  ResetDamageVoice();
  // The mission and sound services get the addresses of this fixture's own recorders, so the
  // installation must not outlive the fixture; TearDown replaces both with null.
  InstallMissions(&missions_);
  InstallSound(&sounds_);
  GetGameOptions().unitVoices = true;
}

void UnitWorldTest::TearDown() {
  ResetBulletList();
  ResetPlayerCommandTable();
  grid_.reset();
  EntityWorld::Reset();
  ReleaseModelCaches();
  InstallMissions(nullptr);
  InstallSound(nullptr);
  InstallUnitFramework(nullptr);
  ResetPlayerVisibility();
  ResetGameState();
  GridTest::TearDown();
}

Grid& UnitWorldTest::FlatLand(int height, const char* tile) {
  return Land([height](int, int) { return height; }, tile);
}

Grid& UnitWorldTest::Land(const std::function<int(int x, int z)>& heights, const char* tile) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b;
  b.Heights(heights).TileNames({tile}).AllCells(datakit::CellWord(0));
  // World 0 is the border between clusters 127 and 128: 127 covers -512..-1 and 128 covers 0..511
  // on each axis. All four get the same builder, so heights repeat per cluster: world x -512 and x
  // 0 both use local height point 0, and a ramp over x starts anew at the origin.
  for (int cx = 127; cx <= 128; ++cx) {
    for (int cy = 127; cy <= 128; ++cy) Cluster("maps\\isle0", cx, cy, b);
  }
  // The grid is built last because it loads the cluster files written above.
  return Build();
}

// Needs at least one node name, since the first is read unchecked. The others all hang directly
// from the root, so their offsets don't add up: the third name sits at height 2, not 3.
ConstAnim* UnitWorldTest::Model(UnitTemplate* t, const std::vector<std::string>& nodes) {
  datakit::ModelBuilder builder(1);
  const int root = builder.AddEmpty(nodes.front(), -1, datakit::TranslationMatrix(0, 0, 0));
  for (size_t i = 1; i < nodes.size(); ++i) {
    builder.AddEmpty(nodes[i], root, datakit::TranslationMatrix(0, static_cast<float>(i), 0));
  }
  const std::string folder = "data\\units\\" + t->name;
  EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files(folder, t->name + ".ani")));
  // The files must be on disk before this load. A second call for the same template within a test
  // would meet the model cached under that folder and name.
  ConstAnim* model = ConstAnim::get_permanent(folder.c_str(), (t->name + ".ani").c_str());
  EXPECT_NE(model, nullptr);
  // Replaces the whole list with one entry at index 0, which is null if the load failed.
  t->stateAnimations.assign(1, model);
  return model;
}

UnitTemplate* UnitWorldTest::UnitKind(std::string_view name, std::string_view className, int32_t unitType, int size,
                                      int height) {
  UnitTemplate* t = EntityWorld::Template(name, className, kCategoryUnit);
  t->unitType = unitType;
  t->speed = 1.0f;
  t->health = 100;
  SetFootprint(t, size, size, size, size, height);
  return t;
}

void UnitWorldTest::MovingKinds() {
  UnitKind("jet", "UnitCrux", kAirUnit, 6, 4)->movementKind = static_cast<int>(MoveKind::Air);
  // The one kind here whose movementKind stays as the template came.
  UnitKind("ship", "UnitSpider", kWaterUnit, 9, 8);
  UnitKind("rifle", "UnitLightInfantry", kLightGroundUnit, 3, 6)->movementKind = static_cast<int>(MoveKind::Infantry);
  UnitKind("tank", "UnitNashorn", kHeavyGroundUnit, 9, 8)->movementKind = static_cast<int>(MoveKind::Chain);
}

UnitBase* UnitWorldTest::Spawn(std::string_view templateName, int player, int x, int z, int facing) {
  auto* unit = dynamic_cast<UnitBase*>(EntityWorld::Spawn(templateName, player, x, z));
  // Also taken when the template's class is no UnitBase, so callers have to check the result.
  if (unit == nullptr) return nullptr;
  EntityState& s = *unit->state;
  // These values go into the unit's own state, so a test can change one unit without touching its
  // template or its siblings.
  s.maxHealth = s.health = 100;
  s.maxEnergy = s.energy = 100;
  s.maxActionPoints = s.actionPoints = 100;
  s.actionPointsPerMove = s.energyPerMove = 1;
  s.actionPointsPerAttack = s.energyPerAttack = 10;
  s.rangeMin = 0;
  s.rangeMax = 500;
  s.speed = 1.0f;
  unit->SetFacing(facing, true);
  return unit;
}

void UnitWorldTest::GiveVoices(UnitTemplate* t) {
  // Voices resolve in two steps: event 6 points to list 2, which holds "ack.wav". The lists are
  // shared, so templates given voices here use the same three.
  GameLists& lists = GetGameLists();
  lists.voiceSamples[0] = {"heard.wav"};
  lists.voiceSamples[1] = {"seen.wav"};
  lists.voiceSamples[2] = {"ack.wav"};
  t->voiceLists[1] = 0;
  t->voiceLists[2] = 1;
  t->voiceLists[6] = 2;
}

std::vector<std::pair<int32_t, int32_t>> UnitWorldTest::OwnPanelIcons(Entity* unit, std::initializer_list<int32_t> ids) {
  std::vector<std::pair<int32_t, int32_t>> icons;
  for (const ServicePanelCell& cell : ServicePanelIcons(unit, unit)) {
    if (std::find(ids.begin(), ids.end(), cell.actionId) != ids.end()) {
      // Row 2, column 1 gives cell 9. An id shown in several cells is listed once for each.
      icons.emplace_back(cell.actionId, cell.row * 4 + cell.column);
    }
  }
  return icons;
}

Bullet* UnitWorldTest::MakeShot(Entity* attacker, int32_t fireDirection, float flightTime, int32_t shotId) {
  AttackPayload p;
  p.flightTime = flightTime;
  p.attacker = attacker->Id();
  p.attackKind = 1;
  p.fireDirection = fireDirection;
  p.shotId = shotId;
  // The shot is filled by decoding an encoded payload, not by setting its fields directly. It is
  // returned as a raw pointer and not entered in any list here.
  const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
  auto* shot = new Bullet();
  shot->Deserialize(bytes.data(), bytes.size());
  return shot;
}

}  // namespace kvz::test
