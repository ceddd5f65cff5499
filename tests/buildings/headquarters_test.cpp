// The headquarters: drone pool and dispatch, door, income, save keys; the military
// headquarters' panel; a site built by a drone from the headquarters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "buildings/building_world.h"
#include "entities/entity_services.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "entities/entity_table.h"
#include "support/server_double.h"

namespace kvz::test {
namespace {

class HeadquartersTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    for (int k = 0; k < kResourceCount; ++k) Stocks(0)[k] = 100000.0f;
    // The drones here fly at speed 0: each arrives at its first update after its departure
    // delay, which is all of a flight these tests look at (the flights are the drone's tests).
    FindUnitTemplate("Creator", false)->speed = 0.0f;
  }
  // A drone's departure delay: at speed 0 its flight's first segment takes that long.
  static float Delay(const UnitCreator* c) { return c->Path().durations[0]; }
  // The economy headquarters of a player at (x, z) with its door model ("Creatorpos" 1 up).
  BHQEconomyMode* HQ(int player = 0, int x = 300, int z = 300) {
    if (!doorWritten_) Model("data\\test\\hq\\open", "hqeconomy.ani", {"root", "Creatorpos"}, 25);
    doorWritten_ = true;
    return Spawn<BHQEconomyMode>("hq", player, x, z);
  }
  // Drones created at the headquarters: each registers there.
  std::vector<UnitCreator*> Drones(int n, int player = 0) {
    std::vector<UnitCreator*> out;
    for (int i = 0; i < n; ++i) out.push_back(dynamic_cast<UnitCreator*>(EntityWorld::Spawn("Creator", player, 300, 300)));
    return out;
  }
  bool doorWritten_ = false;
};

TEST_F(HeadquartersTest, ANewHeadquartersOrdersItsFirstFourDrones) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  Frame(1.0f, {hq});
  EXPECT_TRUE(hq->firstCreatorsOrdered);
  EXPECT_EQ(hq->freeCreators.size(), 4u);
  EXPECT_EQ(hq->registeredCreators, 4);
  // Creator numbers 0-3; sending them home keeps the free list in the order they registered (it
  // was once reordered, the last taking the place of each one sent, and so at every frame).
  std::vector<int32_t> numbers;
  for (EntityID id : hq->freeCreators) {
    auto* c = dynamic_cast<UnitCreator*>(GetEntityTable().FindEntity(id));
    ASSERT_NE(c, nullptr);
    numbers.push_back(c->GetAssignment());
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3}));
}

// In a network game the server's headquarters make every player's first drones and announce
// them; a client's copy asks for none (the server would refuse another player's and make its
// own player's twice).
TEST_F(HeadquartersTest, InANetworkGameOnlyTheServersHeadquartersMakeTheFirstDrones) {
  FlatTerrain();
  struct Session : ServerDouble {
    bool IsNetworkGame() const override { return true; }
    bool IsNetworkServer() const override { return hosts; }
    bool hosts = false;
  } session;
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "server" : "client");
    session.hosts = server;
    BHQEconomyMode* hq = HQ(server ? 1 : 0);
    Frame(1.0f, {hq});
    EXPECT_TRUE(hq->firstCreatorsOrdered);
    EXPECT_EQ(hq->freeCreators.size(), server ? 4u : 0u);
  }
}

TEST_F(HeadquartersTest, WithNoRequestFreeDronesGoHomeAndStayFree) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  std::vector<UnitCreator*> drones = Drones(3);
  ASSERT_EQ(hq->freeCreators.size(), 3u);
  // The free list keeps its order from frame to frame (a saved game and its load send the same
  // drone next): it was once reversed behind its first drone at every frame.
  const std::vector<EntityID> order = hq->freeCreators;
  for (int frame = 1; frame <= 3; ++frame) {
    Frame(static_cast<float>(frame), {hq, drones[0], drones[1], drones[2]});
    EXPECT_EQ(hq->freeCreators, order) << "frame " << frame;
    EXPECT_TRUE(hq->workingCreatorIds.empty());
  }
  float home[3];
  hq->GetCreatorNodePosition(home);
  // The test headquarters stands below the ground: the drones rest on it above their node.
  const float surface = GetEntityServices().GetSurfaceHeight(home[0], home[2]);
  for (UnitCreator* c : drones) {
    EXPECT_EQ(c->GetWorkBuilding(), hq->Id());
    EXPECT_FLOAT_EQ(c->state->floatPosition[0], home[0]);
    EXPECT_FLOAT_EQ(c->state->floatPosition[1], std::max(home[1], surface));
    EXPECT_FLOAT_EQ(c->state->floatPosition[2], home[2]);
  }
}

TEST_F(HeadquartersTest, ARequestForAllTakesEveryFreeDroneAndStaysQueued) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  Drones(3);
  BuildingBase* site = Site(100, 100);
  EXPECT_EQ(hq->AskForCreator(site->Id(), 255), 0);
  Frame(1.0f, {hq});
  EXPECT_TRUE(hq->freeCreators.empty());
  EXPECT_EQ(hq->workingCreatorIds.size(), 3u);
  ASSERT_EQ(hq->requests.size(), 1u);
  EXPECT_EQ(hq->requests[0].wanted, 255);
  EXPECT_EQ(hq->requests[0].sent, 3);
  EXPECT_EQ(hq->GetRequestedCreators(site->Id()), 255);
  EXPECT_EQ(site->movingCreators, 3);
  EXPECT_EQ(hq->CountCreatorsWorkingFor(site), 3);
  // Once the building works again the request is dropped without sending anyone.
  Drones(1);
  site->work.buildingState = kBuildingFinished;
  Frame(2.0f, {hq});
  EXPECT_TRUE(hq->requests.empty());
  EXPECT_EQ(hq->freeCreators.size(), 1u);
}

TEST_F(HeadquartersTest, DronesLeavingHomeStartSixSecondsApart) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  std::vector<UnitCreator*> drones = Drones(3);
  Frame(10.0f, {hq, drones[0], drones[1], drones[2]});  // no request: home
  BuildingBase* site = Site(100, 100);
  hq->AskForCreator(site->Id(), 3);
  Frame(10.5f, {hq});
  std::vector<float> delays;
  for (UnitCreator* c : drones) delays.push_back(Delay(c));
  std::sort(delays.begin(), delays.end());
  EXPECT_FLOAT_EQ(delays[0], 0.0f);
  EXPECT_FLOAT_EQ(delays[1], 6.0f);
  EXPECT_FLOAT_EQ(delays[2], 12.0f);
  EXPECT_FLOAT_EQ(hq->nextDispatchTime, 28.5f);
  EXPECT_TRUE(hq->requests.empty());
  // Each drone arrives at its first update after its delay.
  for (UnitCreator* c : drones) c->Update(10.5f);
  EXPECT_EQ(site->workingCreators, 1);
  EXPECT_EQ(site->movingCreators, 2);
  for (UnitCreator* c : drones) c->Update(16.5f);
  EXPECT_EQ(site->workingCreators, 2);
}

// New drones that were never sent home (a site's request was queued before the headquarters'
// first frame, as a loaded mission has it) leave in turn too, and each stops at its own place in
// the stack above the site: 5 units apart, the first 10 above the footprint.
TEST_F(HeadquartersTest, NewDronesSentStraightToASiteLeaveSixSecondsApartAndStackAboveIt) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  std::vector<UnitCreator*> drones = Drones(3);
  BuildingBase* site = Site(100, 100);
  hq->AskForCreator(site->Id(), 3);
  Frame(10.0f, {hq});
  std::sort(drones.begin(), drones.end(),
            [](const UnitCreator* a, const UnitCreator* b) { return Delay(a) < Delay(b); });
  EXPECT_FLOAT_EQ(Delay(drones[0]), 0.0f);
  EXPECT_FLOAT_EQ(Delay(drones[1]), 6.0f);
  EXPECT_FLOAT_EQ(Delay(drones[2]), 12.0f);
  EXPECT_FLOAT_EQ(hq->nextDispatchTime, 28.0f);
  for (float t : {10.0f, 16.0f, 22.0f}) {
    for (UnitCreator* c : drones) c->Update(t);
  }
  EXPECT_EQ(site->workingCreators, 3);
  EXPECT_EQ(site->movingCreators, 0);
  EXPECT_FLOAT_EQ(drones[1]->state->floatPosition[1] - drones[0]->state->floatPosition[1], 5.0f);
  EXPECT_FLOAT_EQ(drones[2]->state->floatPosition[1] - drones[0]->state->floatPosition[1], 10.0f);
  const float ground = GetEntityServices().GetSurfaceHeight(site->state->floatPosition[0], site->state->floatPosition[2]);
  EXPECT_FLOAT_EQ(drones[0]->state->floatPosition[1],
                  ground + static_cast<float>(site->unitTemplate->footprint->height) + 10.0f);
}

// F8: the squared distance of points more than 65,536 apart needs 64 bits.
TEST_F(HeadquartersTest, DispatchSendsTheNearestDroneEvenAcrossTheWholeMap) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  std::vector<UnitCreator*> drones = Drones(1);
  BuildingBase* far = Site(100, 100);
  BuildingBase* near = Site(300, 100);
  const float dronePoint[3] = {-60000.0f, 40.0f, 0.0f};
  const float farPoint[3] = {60000.0f, 40.0f, 0.0f};  // 120000 away: 1.44e10, over 32 bits
  const float nearPoint[3] = {-20000.0f, 40.0f, 0.0f};  // 40000 away: 1.6e9
  drones[0]->SetFloatPosition(dronePoint);
  far->SetFloatPosition(farPoint);
  near->SetFloatPosition(nearPoint);
  hq->AskForCreator(far->Id(), 1);
  hq->AskForCreator(near->Id(), 1);
  hq->Dispatch(1.0f);
  EXPECT_EQ(drones[0]->GetTarget(), near->Id());
  ASSERT_EQ(hq->requests.size(), 1u);
  EXPECT_EQ(hq->requests[0].building, far->Id());
}

TEST_F(HeadquartersTest, RequestsAreRefusedForNoBuildingNoCountOrAFullQueueAndCancelledInQueueOrder) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  BuildingBase* site = Site(100, 100);
  Entity* drone = Drones(1)[0];
  EXPECT_EQ(hq->AskForCreator(site->Id(), 0), -1);
  EXPECT_EQ(hq->AskForCreator(drone->Id(), 1), -1);
  EXPECT_EQ(hq->AskForCreator(0x0ABCDEF, 1), -1);
  for (int i = 0; i < kCreatorRequestMax; ++i) EXPECT_EQ(hq->AskForCreator(site->Id(), 2), i);
  EXPECT_EQ(hq->AskForCreator(site->Id(), 1), -1);
  EXPECT_EQ(hq->GetRequestedCreators(site->Id()), 32);
  hq->CancelCreatorRequest(site->Id(), 1);
  EXPECT_EQ(hq->requests[0].wanted, 1);
  hq->CancelCreatorRequest(site->Id(), 3);  // removes the first (1) and the second (2)
  EXPECT_EQ(hq->requests.size(), 14u);
  EXPECT_EQ(hq->requests[0].serial, 2);
}

TEST_F(HeadquartersTest, TheDoorOpensAtThreeStaysSixSecondsAndClosesAtFivePerSecond) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  ASSERT_NE(hq->doorModel, nullptr);
  Drones(1);
  Frame(1.0f, {hq});
  EXPECT_EQ(hq->doorState, kDoorClosed);
  hq->OpenDoor();
  Frame(1.125f, {hq});
  EXPECT_FLOAT_EQ(hq->doorPosition, 0.375f);
  EXPECT_EQ(hq->state->model, hq->doorModel);
  EXPECT_EQ(hq->state->animationFrame, 9);  // 0.375 x 24
  Frame(1.25f, {hq});
  EXPECT_EQ(hq->doorState, kDoorOpening);
  Frame(1.375f, {hq});
  EXPECT_EQ(hq->doorState, kDoorOpen);
  EXPECT_EQ(hq->doorPosition, 1.0f);
  EXPECT_EQ(hq->state->animationFrame, 24);
  Frame(7.375f, {hq});  // 6.0 s: not yet more
  EXPECT_EQ(hq->doorState, kDoorOpen);
  Frame(7.5f, {hq});
  EXPECT_EQ(hq->doorState, kDoorClosing);
  Frame(7.625f, {hq});
  EXPECT_FLOAT_EQ(hq->doorPosition, 0.375f);
  EXPECT_EQ(hq->state->animationFrame, 9);
  Frame(7.75f, {hq});
  EXPECT_EQ(hq->doorState, kDoorClosed);
  EXPECT_EQ(hq->doorPosition, 0.0f);
}

TEST_F(HeadquartersTest, TheLocalPlayerEarnsItsIncomeAndAComputerPlayerNothing) {
  FlatTerrain();
  BHQEconomyMode* local = HQ(0);
  BHQEconomyMode* computer = HQ(1, 100, 100);
  for (int p = 0; p <= 1; ++p) {
    for (int k = 0; k < kResourceCount; ++k) Stocks(p)[k] = 0.0f;
  }
  for (BHQEconomyMode* hq : {local, computer}) {
    hq->Work(10.0f);
    hq->Work(12.0f);
  }
  EXPECT_FLOAT_EQ(Stocks(0)[kResourceIron], 0.2f);
  EXPECT_FLOAT_EQ(Stocks(0)[kResourceWater], 2.0f);
  EXPECT_FLOAT_EQ(Stocks(0)[kResourceEnergy], 20.0f);
  EXPECT_FLOAT_EQ(Stocks(0)[kResourceSteel], 0.12f);
  EXPECT_FLOAT_EQ(Stocks(0)[kResourceHighSteel], 0.08f);
  EXPECT_FLOAT_EQ(Stocks(0)[kResourceAldinium], 0.0f);
  EXPECT_FLOAT_EQ(GetGameState().Player(0)->productionRates[kResourceEnergy], 20.0f);
  for (int k = 0; k < kResourceCount; ++k) EXPECT_EQ(Stocks(1)[k], 0.0f);
}

TEST_F(HeadquartersTest, TheFourKeysRoundTrip) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  hq->creatorsPerBuilding = 3;
  hq->nextDispatchTime = 12.5f;
  hq->doorState = kDoorOpen;
  hq->doorPosition = 0.75f;
  hq->doorOpenedTime = 11.25f;
  hq->freeCreators = {0x11, 0x12};
  hq->workingCreatorIds = {0x13};
  hq->requests = {CreatorRequest{0x21, 0, 4, 255, 2}, CreatorRequest{0x22, 0, 5, 1, 0}};
  std::string file;
  hq->Save(&file);
  EXPECT_NE(file.find("\tehq_data 0x00000003 12.500000 0x00000002 0.750000 11.250000;\n"
                      "\tfree_creator_id 0x00000011;\n\tfree_creator_id 0x00000012;\n"
                      "\tworking_creator_id 0x00000013;\n"
                      "\tcrq_data 0x00000021 0x00000000 0x00000004 0x000000ff 0x00000002;\n"
                      "\tcrq_data 0x00000022 0x00000000 0x00000005 0x00000001 0x00000000;\n"),
            std::string::npos)
      << file;
  BHQEconomyMode* loaded = HQ(0, 100, 100);
  SaveAndLoad(hq, loaded);
  EXPECT_EQ(loaded->creatorsPerBuilding, 3);
  EXPECT_EQ(loaded->nextDispatchTime, 12.5f);
  EXPECT_EQ(loaded->doorState, kDoorOpen);
  EXPECT_EQ(loaded->doorPosition, 0.75f);
  EXPECT_EQ(loaded->doorOpenedTime, 11.25f);
  EXPECT_EQ(loaded->freeCreators, (std::vector<EntityID>{0x11, 0x12}));
  EXPECT_EQ(loaded->workingCreatorIds, (std::vector<EntityID>{0x13}));
  EXPECT_EQ(loaded->registeredCreators, 3);
  ASSERT_EQ(loaded->requests.size(), 2u);
  EXPECT_EQ(loaded->requests[0].building, 0x21);
  EXPECT_EQ(loaded->requests[0].serial, 4);
  EXPECT_EQ(loaded->requests[0].wanted, 255);
  EXPECT_EQ(loaded->requests[0].sent, 2);
  EXPECT_EQ(loaded->requests[1].building, 0x22);
  // After the load, the ids that name no drone are dropped.
  loaded->PurgeCreatorList();
  EXPECT_TRUE(loaded->freeCreators.empty());
  EXPECT_EQ(loaded->workingCreatorIds.size(), 1u);
}

// A dispatch time, door position or door time that is no number or infinite (bits written in
// hex, as a spoilt file holds them) loads as 0, and the headquarters' save reads back: a "nan"
// or "inf" in the saved line would stop the reader.
TEST_F(HeadquartersTest, ADispatchOrDoorValueThatIsNoNumberOrInfiniteLoadsAsZeroAndTheSaveReadsBack) {
  FlatTerrain();
  struct Row {
    int index;  // of the ehq_data value
    const char* bits;
  };
  const Row rows[] = {{1, "0xffffffff"}, {1, "0x7fc00000"}, {1, "0x7f800000"}, {1, "0xff800000"},
                      {3, "0xffffffff"}, {3, "0x7f800000"}, {3, "0xff800000"},
                      {4, "0xffffffff"}, {4, "0x7fc00000"}, {4, "0x7f800000"}, {4, "0xff800000"}};
  for (const Row& row : rows) {
    std::vector<std::string> v = {"0x00000002", "7.5", "0x00000002", "0.5", "3.25"};
    v[static_cast<size_t>(row.index)] = row.bits;
    const std::string line = "\tehq_data " + v[0] + " " + v[1] + " " + v[2] + " " + v[3] + " " + v[4] + ";\n";
    BHQEconomyMode* hq = HQ(0, 300, 300);
    LoadKeys(hq, line);
    const float expected[5] = {0.0f, row.index == 1 ? 0.0f : 7.5f, 0.0f, row.index == 3 ? 0.0f : 0.5f,
                               row.index == 4 ? 0.0f : 3.25f};
    EXPECT_EQ(hq->nextDispatchTime, expected[1]) << line;
    EXPECT_EQ(hq->doorPosition, expected[3]) << line;
    EXPECT_EQ(hq->doorOpenedTime, expected[4]) << line;
    EXPECT_EQ(hq->creatorsPerBuilding, 2) << line;
    EXPECT_EQ(hq->doorState, 2) << line;
    std::string file;
    hq->Save(&file);
    EXPECT_EQ(file.find("nan"), std::string::npos) << file;
    EXPECT_EQ(file.find("inf"), std::string::npos) << file;
    BHQEconomyMode* loaded = HQ(0, 100, 100);
    SaveAndLoad(hq, loaded);
    EXPECT_EQ(loaded->nextDispatchTime, expected[1]) << line;
    EXPECT_EQ(loaded->doorPosition, expected[3]) << line;
    EXPECT_EQ(loaded->doorOpenedTime, expected[4]) << line;
  }
}

// A headquarters that lost every drone makes no new ones after a load: whether it made its
// first drones is saved with it. A map's headquarters whose keys say nothing of it (an ehq_data
// line and no drones) makes its first four.
TEST_F(HeadquartersTest, OnlyAHeadquartersThatNeverMadeItsFirstDronesMakesThemAfterALoad) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  Frame(1.0f, {hq});
  ASSERT_TRUE(hq->firstCreatorsOrdered);
  for (EntityID id : hq->freeCreators) GetEntityTable().FindEntity(id)->Destroy(-1.0f);
  hq->freeCreators.clear();
  std::string file;
  hq->Save(&file);
  EXPECT_NE(file.find("\tehq_first_creators 1;\n"), std::string::npos) << file;

  BHQEconomyMode* loaded = HQ(1, 100, 100);
  SaveAndLoad(hq, loaded);
  EXPECT_TRUE(loaded->firstCreatorsOrdered);
  Frame(2.0f, {loaded});
  EXPECT_TRUE(loaded->freeCreators.empty());
  EXPECT_TRUE(loaded->workingCreatorIds.empty());

  BHQEconomyMode* map = HQ(2, 500, 500);
  LoadKeys(map, "\tehq_data 0x00000001 0.000000 0x00000003 0.000000 0.000000;\n");
  Frame(3.0f, {map});
  EXPECT_TRUE(map->firstCreatorsOrdered);
  EXPECT_EQ(map->freeCreators.size(), 4u);
}

// F8: the queue holds 16 requests and the pool 254 drones; lines beyond are logged and ignored.
TEST_F(HeadquartersTest, RequestLinesBeyondSixteenAndIdsBeyondTheTwoHundredFiftyFourthAreIgnored) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  std::string keys;
  for (int i = 0; i < 17; ++i) keys += "\tcrq_data 0x00000021 0x0 0x" + std::to_string(i) + " 0x1 0x0;\n";
  for (int i = 0; i < 255; ++i) keys += "\tfree_creator_id 0x00000011;\n";
  keys += "\tworking_creator_id 0x00000012;\n";
  CaptureLog();
  LoadKeys(hq, keys);
  EXPECT_EQ(hq->requests.size(), 16u);
  EXPECT_EQ(hq->registeredCreators, 254);
  EXPECT_EQ(hq->freeCreators.size(), 254u);
  EXPECT_TRUE(hq->workingCreatorIds.empty());
  const std::string log = Logged();
  EXPECT_NE(log.find("creator request beyond 16 ignored"), std::string::npos);
  EXPECT_NE(log.find("beyond 254 registrations ignored"), std::string::npos);
}

TEST_F(HeadquartersTest, AfterALoadTheDispatchTimeMovesWithTheClockAndAFarOneStartsNow) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  hq->prevTime = 100.0f;
  hq->nextDispatchTime = 103.0f;
  hq->doorOpenedTime = 99.0f;
  hq->RebaseTimes(200.0f);
  EXPECT_FLOAT_EQ(hq->nextDispatchTime, 203.0f);
  EXPECT_FLOAT_EQ(hq->doorOpenedTime, 199.0f);
  hq->nextDispatchTime = 120.0f;
  hq->prevTime = 100.0f;
  hq->RebaseTimes(200.0f);  // 220, more than 4 s away
  EXPECT_FLOAT_EQ(hq->nextDispatchTime, 200.0f);
}

TEST_F(HeadquartersTest, DestroyingTheHeadquartersDestroysItsDrones) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  std::vector<UnitCreator*> drones = Drones(2);
  const EntityID a = drones[0]->Id();
  const EntityID b = drones[1]->Id();
  hq->Destroy(-1.0f);
  EXPECT_EQ(GetEntityTable().FindEntity(a), nullptr);
  EXPECT_EQ(GetEntityTable().FindEntity(b), nullptr);
}

TEST_F(HeadquartersTest, TheMilitaryHeadquartersPanelTurnsByMinusTwoRadiansPerSecondOnceFinished) {
  FlatTerrain();
  UnitTemplate* t = EntityWorld::Template("hqmil", "BHQMilitary", kCategoryBuilding);
  Footprint(t, 48, 32, 48, 32, 20);
  t->stateAnimations.push_back(Model("data\\test\\hqmil", "hqm.ani", {"root", "panel", "beam"}));
  auto* hq = Spawn<BHQMilitary>("hqmil", 0, 200, 200);
  ASSERT_NE(hq, nullptr);
  EXPECT_TRUE(hq->IsPreBuilt());
  EXPECT_FALSE(hq->CanSwitchOff());
  ASSERT_GE(hq->panelNode, 0);
  const float start = hq->panelAngle;
  Frame(1.0f, {hq});
  EXPECT_EQ(hq->panelAngle, start);  // the first update only takes the time
  Frame(1.5f, {hq});
  EXPECT_NEAR(hq->panelAngle, std::fmod(start - 1.0f, 2.0f * 3.14159265f), 1e-5f);
  hq->work.buildingState = kBuildingConstructing;
  const float held = hq->panelAngle;
  Frame(2.0f, {hq});
  EXPECT_EQ(hq->panelAngle, held);
}

TEST_F(HeadquartersTest, ASiteIsBuiltByADroneFromTheHeadquartersAndTheDroneComesHome) {
  FlatTerrain();
  BHQEconomyMode* hq = HQ();
  UnitCreator* drone = Drones(1)[0];
  BuildingBase* site = Site(100, 100);
  hq->AskForCreator(site->Id(), 1);
  float t = 1.0f;
  for (; t < 130.0f && site->State() != kBuildingFinished; t += 0.1f) Frame(t, {hq, drone, site});
  EXPECT_EQ(site->State(), kBuildingFinished);
  EXPECT_GT(t, 106.0f);  // 5 s delay, no levelling, 100 s of work
  Frame(t, {hq, drone, site});
  EXPECT_EQ(drone->GetTarget(), hq->Id());
  t += 0.1f;
  Frame(t, {hq, drone, site});  // the flight home, at speed 0
  EXPECT_EQ(drone->GetWorkBuilding(), hq->Id());
  EXPECT_EQ(hq->freeCreators, (std::vector<EntityID>{drone->Id()}));
  EXPECT_TRUE(hq->workingCreatorIds.empty());
  EXPECT_EQ(site->workingCreators, 0);
  EXPECT_EQ(site->creatorChainHead, kNoEntity);
  // A drone whose site vanishes goes home at once.
  BuildingBase* other = Site(400, 400);
  hq->AskForCreator(other->Id(), 1);
  Frame(t + 0.1f, {hq, drone});
  EXPECT_EQ(drone->GetTarget(), other->Id());
  other->Destroy(-1.0f);
  Frame(t + 0.2f, {drone});
  EXPECT_EQ(drone->GetTarget(), hq->Id());
  Frame(t + 0.3f, {drone});  // the flight home, at speed 0
  EXPECT_EQ(drone->GetWorkBuilding(), hq->Id());
  EXPECT_EQ(hq->freeCreators.size(), 1u);
}

}  // namespace
}  // namespace kvz::test
