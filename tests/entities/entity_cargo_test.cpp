// Tests of cargo on a generated map with the datakit's transport and harbour models: loading
// and its refusals, sending out at the exit nodes (the water exit of a harbour for ships), the
// retried send-out of the first cargo with a fake tick count, taking over cargo from a
// transport, and the network client's rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_database.h"
#include "datakit/cargo_models.h"
#include "entities/combat_math.h"
#include "entities/rules_world.h"
#include "game/movement_cost.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "support/null_services.h"
#include "units/air_unit.h"
#include "units/unit_services.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

constexpr int kOrigin = 20 * 512 - 65536;

// The interface's game messages and the missions' moved units.
struct Recorder : NullUi, NullMissions {
  void AddListMessage(MessageListId list, const char* text, bool) override {
    if (list == MessageListId::kGame) messages.emplace_back(text);
  }
  void OnUnitMoved(Entity* entity) override { moved.push_back(entity->Id()); }
  std::vector<std::string> messages;
  std::vector<EntityID> moved;
};

// Exits: every cell free but those of one blocked snapped point (a spot no unit can leave).
class BlockingUnits final : public test::NullUnits {
 public:
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate& t, float, ExitGrid& grid) override {
    const bool ship = t.movementKind == 5 || t.movementKind == 6;
    const auto ground = static_cast<uint32_t>(ship ? TerrainClass::DeepWater : TerrainClass::Road);
    const bool blocked = all || (x == blockedX && z == blockedZ);
    for (uint32_t& cell : grid.cells) cell = (blocked ? 0u : ExitGrid::kExitBits) | (ground << 4);
  }
  int32_t blockedX = 1 << 30, blockedZ = 1 << 30;
  bool all = false;
};

class FakeDriver final : public INetDriver {
 public:
  explicit FakeDriver(bool server) : server_(server) {}
  bool IsServer() const override { return server_; }
  int GetOwnPlayer() const override { return 0; }
  int LastReceivedDestination() const override { return -1; }

 private:
  bool server_;
};

class EntityCargoTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    RulesWorld::SetUpAlliances();
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land(40));
    Build();
    InstallUi(&recorder_);
    InstallMissions(&recorder_);
    platform::SetTickCountSource([this] { return tick_; });
    datakit::SampleModel carrier = datakit::TransportModel("data\\units\\carrier");
    datakit::SampleModel harbor = datakit::HarborModel("data\\buildings\\harbor", true);
    datakit::SampleModel dry = datakit::HarborModel("data\\buildings\\dryharbor", false);
    for (const datakit::SampleModel* m : {&carrier, &harbor, &dry}) {
      ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), m->files));
    }
    Kind("carrier", "UnitTrogos", kCategoryUnit, 60, Model(carrier));
    Kind("airlifter", "UnitExterminator", kCategoryUnit, 60, Model(carrier))->unitType = kAirUnit;
    Kind("harbor", "BHarbor", kCategoryBuilding, 120, Model(harbor));
    Kind("dryharbor", "BHarbor", kCategoryBuilding, 120, Model(dry));
    Kind("bunker", "BPillbox", kCategoryBuilding, 0, nullptr);
    Kind("tank", "UnitNashorn", kCategoryUnit, 0, nullptr)->cargoVolume = 20;
    UnitTemplate* ship = Kind("ship", "UnitWrecker", kCategoryUnit, 0, nullptr);
    ship->cargoVolume = 40;
    ship->unitType = kWaterUnit;
    UnitTemplate* cargoShip = Kind("cargoship", "UnitAlligator", kCategoryUnit, 40, nullptr);
    cargoShip->cargoVolume = 40;
    cargoShip->movementKind = 6;
    cargoShip->unitType = kWaterUnit;
  }
  void TearDown() override {
    InstallUnitFramework(nullptr);
    InstallUi(nullptr);
    InstallMissions(nullptr);
    platform::SetTickCountSource(nullptr);
    ResetTexts();
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }

  static ConstAnim* Model(const datakit::SampleModel& m) {
    return ConstAnim::get_mission(m.folder.c_str(), m.aniName.c_str());
  }
  static UnitTemplate* Kind(const char* name, const char* className, int32_t category, int cargoSpace,
                            ConstAnim* model) {
    UnitTemplate* t = RulesWorld::Kind(name, className, category, 12, 12, 4, 50);
    t->cargoSpace = cargoSpace;
    if (model != nullptr) t->stateAnimations.push_back(model);
    return t;
  }
  static Entity* At(const char* name, int player, int x, int z) { return RulesWorld::Place(name, player, x, z, 0, 40); }

  Recorder recorder_;
  uint32_t tick_ = 5000;
};

TEST_F(EntityCargoTest, AFullTransportRefusesWithAWarningForTheLocalPlayerOnly) {
  Texts().Set("war_nospace", "The transport is full");
  Texts().Set("war_nospacebld", "The building is full");
  Entity* carrier = At("carrier", 0, kOrigin + 100, kOrigin + 100);
  Entity* bunker = At("bunker", 0, kOrigin + 200, kOrigin + 100);
  Entity* ally = At("tank", 1, kOrigin + 100, kOrigin + 150);
  std::vector<Entity*> tanks;
  for (int i = 0; i < 4; ++i) tanks.push_back(At("tank", 0, kOrigin + 100, kOrigin + 200 + 20 * i));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tanks[static_cast<size_t>(i)]->GoInside(carrier->Id(), true));
  EXPECT_EQ(carrier->state->freeCargoSpace, 0);
  EXPECT_FALSE(tanks[3]->GoInside(carrier->Id(), true));
  EXPECT_FALSE(ally->GoInside(carrier->Id(), true));
  // A building of capacity 0 loads nothing, whatever its free space says.
  bunker->state->freeCargoSpace = 50;
  EXPECT_FALSE(bunker->CanLoad(tanks[3]->unitTemplate));
  EXPECT_FALSE(tanks[3]->GoInside(bunker->Id(), true));
  EXPECT_EQ(recorder_.messages, (std::vector<std::string>{"The transport is full", "The building is full"}));
  EXPECT_EQ(tanks[3]->state->transpId, kNoEntity);
  EXPECT_EQ(tanks[3]->state->GridMode(), 0);
}

TEST_F(EntityCargoTest, CargoLeavesAtTheFirstExitNodeThatHasRoom) {
  const int x = kOrigin + 200, z = kOrigin + 200;
  Entity* carrier = At("carrier", 0, x, z);
  Entity* tank = At("tank", 0, x + 50, z);
  ASSERT_TRUE(tank->GoInside(carrier->Id(), true));
  EXPECT_EQ(tank->state->GridMode(), 2);
  // "_UnitPos" lies 30 behind the hull; the exit snaps to the land units' step of 3.
  const int exitX = 3 * ((x + 0) / 3), exitZ = 3 * ((z - 30) / 3);
  ASSERT_TRUE(carrier->SendEntityOut(tank->Id(), nullptr));
  EXPECT_EQ(tank->state->position[0], exitX);
  EXPECT_EQ(tank->state->position[2], exitZ);
  EXPECT_EQ(tank->state->position[1], 40);
  EXPECT_EQ(tank->state->transpId, kNoEntity);
  EXPECT_EQ(tank->state->GridMode(), 0);
  EXPECT_TRUE(carrier->state->cargo.empty());
  EXPECT_EQ(carrier->state->freeCargoSpace, 60);
  EXPECT_EQ(tank->state->arcWord, 0xF);
  EXPECT_EQ(recorder_.moved, std::vector<EntityID>{tank->Id()});
  // Its detection was made anew where it stands: its owner alone knows it.
  EXPECT_EQ(tank->state->seenMask, 0x1u);

  // With no room at "_UnitPos" the next node, "_UnitPos01" 30 to the side, takes it.
  BlockingUnits units;
  units.blockedX = exitX;
  units.blockedZ = exitZ;
  InstallUnitFramework(&units);
  ASSERT_TRUE(tank->GoInside(carrier->Id(), true));
  ASSERT_TRUE(carrier->SendEntityOut(tank->Id(), nullptr));
  EXPECT_EQ(tank->state->position[0], 3 * ((x + 30) / 3));
  EXPECT_EQ(tank->state->position[2], 3 * (z / 3));
  // With no room anywhere it stays inside.
  units.all = true;
  ASSERT_TRUE(tank->GoInside(carrier->Id(), true));
  EXPECT_FALSE(carrier->SendEntityOut(tank->Id(), nullptr));
  EXPECT_EQ(tank->state->transpId, carrier->Id());
  EXPECT_FALSE(carrier->SendEntityOut(kNoEntity, nullptr));
}

TEST_F(EntityCargoTest, AnAircraftInFlightCannotUnload) {
  Entity* airlifter = At("airlifter", 0, kOrigin + 300, kOrigin + 300);
  Entity* tank = At("tank", 0, kOrigin + 300, kOrigin + 350);
  ASSERT_TRUE(tank->GoInside(airlifter->Id(), true));
  // A new aircraft is airborne; it lands when its descent ends.
  EXPECT_FALSE(airlifter->SendEntityOut(tank->Id(), nullptr));
  auto* air = dynamic_cast<AirUnit*>(airlifter);
  ASSERT_NE(air, nullptr);
  airlifter->ApplyNetCommand(8, 0);
  EXPECT_FALSE(airlifter->SendEntityOut(tank->Id(), nullptr));
  air->Update(air->landing_start_time + 1000.0f);
  EXPECT_TRUE(airlifter->SendEntityOut(tank->Id(), nullptr));
}

// A ship leaves a harbour at its "_waterpos", 60 out on the water, snapped to the ships' step of
// 9; a harbour without one sends it from its own place. Land units use "_UnitPos". (The map is
// land: the exit search here finds water wherever it looks.)
TEST_F(EntityCargoTest, ShipsLeaveAHarbourAtItsWaterExitOrFromItsOwnPlace) {
  BlockingUnits everywhere;
  InstallUnitFramework(&everywhere);
  const int x = kOrigin + 250, z = kOrigin + 100;
  Entity* harbor = At("harbor", 0, x, z);
  Entity* dry = At("dryharbor", 0, x, z + 200);
  Entity* ship = At("ship", 0, x, z + 100);
  Entity* tank = At("tank", 0, x + 20, z + 100);
  for (Entity* e : {ship, tank}) ASSERT_TRUE(e->GoInside(harbor->Id(), true));
  ASSERT_TRUE(harbor->SendEntityOut(ship->Id(), nullptr));
  EXPECT_EQ(ship->state->position[0], 9 * (x / 9));
  EXPECT_EQ(ship->state->position[2], 9 * ((z + 60) / 9));
  EXPECT_EQ(ship->state->GridMode(), 1);  // ships go to the free list
  ASSERT_TRUE(harbor->SendEntityOut(tank->Id(), nullptr));
  EXPECT_EQ(tank->state->position[2], 3 * ((z - 40) / 3));

  ASSERT_TRUE(ship->GoInside(dry->Id(), true));
  ASSERT_TRUE(dry->SendEntityOut(ship->Id(), nullptr));
  EXPECT_EQ(ship->state->position[0], 9 * (x / 9));
  EXPECT_EQ(ship->state->position[2], 9 * ((z + 200) / 9));
}

TEST_F(EntityCargoTest, ASendOutTheServerNeverCarriesOutIsGivenUpAfterTwoSecondsOrTenInANetworkGame) {
  Entity* carrier = At("carrier", 0, kOrigin + 100, kOrigin + 100);
  Entity* tank = At("tank", 0, kOrigin + 100, kOrigin + 150);
  ASSERT_TRUE(tank->GoInside(carrier->Id(), true));
  BlockingUnits units;
  units.all = true;
  InstallUnitFramework(&units);
  carrier->SetSendOutPending();
  carrier->Update(1.0f);
  EXPECT_TRUE(carrier->cargoSendOutPending);
  EXPECT_EQ(carrier->sendOutRetryId, tank->Id());
  EXPECT_EQ(carrier->sendOutRetryTick, 5000u);
  tick_ += 1999;
  carrier->Update(1.0f);
  EXPECT_TRUE(carrier->cargoSendOutPending);
  tick_ += 1;
  carrier->Update(1.0f);
  EXPECT_FALSE(carrier->cargoSendOutPending);
  EXPECT_EQ(carrier->sendOutRetryId, kNoEntity);
  EXPECT_EQ(tank->state->transpId, carrier->Id());

  // In a network game whose server never answers: ten seconds.
  NetworkGameFlag() = 1;
  EXPECT_FALSE(carrier->SendOutFirstCargo());
  tick_ += 9999;
  EXPECT_FALSE(carrier->SendOutFirstCargo());
  tick_ += 1;
  EXPECT_TRUE(carrier->SendOutFirstCargo());
  NetworkGameFlag() = 0;
}

TEST_F(EntityCargoTest, APendingSendOutEmptiesTheTransportOneCargoAFrame) {
  Entity* carrier = At("carrier", 0, kOrigin + 100, kOrigin + 100);
  Entity* a = At("tank", 0, kOrigin + 100, kOrigin + 150);
  Entity* b = At("tank", 0, kOrigin + 100, kOrigin + 170);
  ASSERT_TRUE(a->GoInside(carrier->Id(), true));
  ASSERT_TRUE(b->GoInside(carrier->Id(), true));
  carrier->SetSendOutPending();
  carrier->Update(1.0f);
  EXPECT_EQ(carrier->state->cargo.size(), 1u);
  carrier->Update(1.0f);
  EXPECT_TRUE(carrier->state->cargo.empty());
  EXPECT_TRUE(carrier->cargoSendOutPending);
  carrier->Update(1.0f);
  EXPECT_FALSE(carrier->cargoSendOutPending);
  EXPECT_EQ(recorder_.moved, (std::vector<EntityID>{a->Id(), b->Id()}));
}

// A network client places cargo only where the server's record says; without a record it
// refuses. The server writes its choice into the record.
TEST_F(EntityCargoTest, AClientPlacesCargoWhereTheServerChose) {
  const int x = kOrigin + 200, z = kOrigin + 200;
  Entity* carrier = At("carrier", 0, x, z);
  Entity* tank = At("tank", 0, x + 40, z);
  ASSERT_TRUE(tank->GoInside(carrier->Id(), true));
  FakeDriver server(true);
  NetworkGameFlag() = 1;
  GetGameServer().SetDriver(&server);
  CargoExitRecord record;
  ASSERT_TRUE(carrier->SendEntityOut(tank->Id(), &record));
  EXPECT_FLOAT_EQ(record.position[0], static_cast<float>(3 * (x / 3)));
  EXPECT_FLOAT_EQ(record.position[2], static_cast<float>(3 * ((z - 30) / 3)));
  EXPECT_EQ(record.direction, 0);
  EXPECT_EQ(record.arcWord, 0xF);

  FakeDriver client(false);
  GetGameServer().SetDriver(&client);
  ASSERT_TRUE(tank->GoInside(carrier->Id(), true));
  EXPECT_FALSE(carrier->SendEntityOut(tank->Id(), nullptr));
  EXPECT_EQ(tank->state->transpId, carrier->Id());
  record.position[0] = static_cast<float>(x - 60);
  record.position[2] = static_cast<float>(z + 9);
  record.direction = 2;
  record.arcWord = 0x3;
  ASSERT_TRUE(carrier->SendEntityOut(tank->Id(), &record));
  // A unit stands on the 3-unit lattice, toward zero.
  EXPECT_EQ(tank->state->position[0], 3 * ((x - 60) / 3));
  EXPECT_EQ(tank->state->position[2], 3 * ((z + 9) / 3));
  EXPECT_EQ(tank->state->facing, 2);
  EXPECT_EQ(tank->state->arcWord, 0x3);
  NetworkGameFlag() = 0;
  GetGameServer().SetDriver(nullptr);
}

// A cargo ship inside a harbour takes over what fits of the harbour's cargo.
TEST_F(EntityCargoTest, ATransportTakesOverTheCargoOfItsOwnTransport) {
  Entity* harbor = At("harbor", 0, kOrigin + 250, kOrigin + 100);
  Entity* cargoShip = At("cargoship", 0, kOrigin + 250, kOrigin + 200);
  std::vector<Entity*> tanks;
  for (int i = 0; i < 3; ++i) tanks.push_back(At("tank", 0, kOrigin + 100, kOrigin + 200 + 20 * i));
  for (Entity* tank : tanks) ASSERT_TRUE(tank->GoInside(harbor->Id(), true));
  // Without a transport of its own there is nothing to take.
  EXPECT_TRUE(cargoShip->TakeCargoFromTransport(0.5f));
  ASSERT_TRUE(cargoShip->GoInside(harbor->Id(), true));
  // Two tanks fit into 40: half full or more.
  EXPECT_TRUE(cargoShip->TakeCargoFromTransport(1.0f));
  EXPECT_EQ(cargoShip->state->cargo.size(), 2u);
  EXPECT_EQ(cargoShip->state->freeCargoSpace, 0);
  EXPECT_EQ(harbor->state->cargo.size(), 2u);  // the third tank and the cargo ship
  for (Entity* e : cargoShip->state->cargo) EXPECT_EQ(e->state->transpId, cargoShip->Id());
}

TEST_F(EntityCargoTest, TheGameServerMovesCargoBetweenTransports) {
  Entity* harbor = At("harbor", 0, kOrigin + 250, kOrigin + 100);
  Entity* carrier = At("carrier", 0, kOrigin + 100, kOrigin + 100);
  Entity* tank = At("tank", 0, kOrigin + 100, kOrigin + 200);
  ASSERT_TRUE(GetGameServer().GoInside(tank, harbor->Id(), true));
  GetGameServer().TransferCargo(tank, carrier, harbor);
  EXPECT_TRUE(harbor->state->cargo.empty());
  EXPECT_EQ(harbor->state->freeCargoSpace, 120);
  ASSERT_EQ(carrier->state->cargo.size(), 1u);
  EXPECT_EQ(carrier->state->cargo[0], tank);
  EXPECT_EQ(tank->state->transpId, carrier->Id());
  EXPECT_EQ(carrier->state->freeCargoSpace, 40);
  // A destination that refuses leaves the cargo where it was.
  GetGameServer().TransferCargo(tank, tank, carrier);
  EXPECT_EQ(tank->state->transpId, carrier->Id());
  ASSERT_TRUE(GetGameServer().SendEntityOut(carrier, tank->Id()));
  EXPECT_EQ(tank->state->transpId, kNoEntity);
  // What the source does not carry moves nowhere: the tank stands in the world, in no cargo.
  GetGameServer().TransferCargo(tank, harbor, carrier);
  EXPECT_EQ(tank->state->transpId, kNoEntity);
  EXPECT_TRUE(harbor->state->cargo.empty());
  EXPECT_EQ(harbor->state->freeCargoSpace, 120);
  // A network client asks the server and changes nothing until the server's answer arrives.
  NetworkGameFlag() = 1;
  EXPECT_TRUE(GetGameServer().GoInside(tank, carrier->Id(), true));
  EXPECT_EQ(tank->state->transpId, kNoEntity);
  EXPECT_FALSE(GetGameServer().GoInside(tank, kNoEntity, true));
  NetworkGameFlag() = 0;
}

}  // namespace
}  // namespace kvz::test
