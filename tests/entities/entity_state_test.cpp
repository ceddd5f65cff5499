// Tests of the entity state record: mission names kept safe for the save files, the cargo array
// and the production queue with its refund.
#include "entities/entity_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entities/entity_world.h"
#include "entities/static_objects.h"
#include "support/log_capture.h"
#include "units/classes/unit_crux.h"

namespace kvz {
namespace {

// Exercises the entity state record on its own and as the state of spawned entities. The naming,
// default and queue tests work on a bare EntityState. The cargo tests first fill in templates,
// then spawn entities from them and call the transport's own record, since loading changes the
// carrier and the carried unit together. The last test measures where fields lie in memory instead
// of calling methods. gtest builds a new fixture for each test, so world_ is constructed before
// the test body runs and destroyed after it.
class EntityStateTest : public ::testing::Test {
 protected:
  test::EntityWorld world_;
};

TEST_F(EntityStateTest, NamesEmptyQuotedAndLong) {
  // Created before the setters are called, because the text read back at the end comes from the
  // messages they log.
  test::LogCapture log;
  EntityState s;
  // An empty name returns 0 and reads back as a null pointer, not as an empty string, so a caller
  // must test for null before using the text.
  EXPECT_EQ(s.SetName(""), 0);
  EXPECT_EQ(s.GetName(), nullptr);
  EXPECT_EQ(s.SetName("Leader"), 1);
  EXPECT_STREQ(s.GetName(), "Leader");
  // Setting an empty name over "Leader" clears it and does not keep the old one.
  EXPECT_EQ(s.SetName(""), 0);
  EXPECT_EQ(s.GetName(), nullptr);
  // A double quote would end the quoted text in the save file.
  EXPECT_EQ(s.SetEventName("the \"big\" one"), 1);
  EXPECT_STREQ(s.GetEventName(), "the 'big' one");
  // Text that is too long is cut, not refused: 300 characters come back as 255 and the call still
  // returns 1.
  EXPECT_EQ(s.SetAiScript(std::string(300, 'a')), 1);
  EXPECT_EQ(std::string(s.GetAiScript()).size(), 255u);
  std::string general = log.Read("log.log");
  // The message quotes the text as stored, with single quotes already in place, not as it was
  // given.
  EXPECT_NE(general.find("EntityState: event name changed to fit a save file: \"the 'big' one\"\n"),
            std::string::npos);
  // Cutting the script name counts as a change too, so it is logged like a replaced quote.
  EXPECT_NE(general.find("EntityState: ai script changed"), std::string::npos);
}

// A record straight from its constructor: every field zero, entity id included (no entity has
// id 0, so a record that was never given one names none), then the constructor's own defaults.
TEST_F(EntityStateTest, AFreshRecordIsZeroedApartFromItsConstructorsDefaults) {
  EntityState s;
  EXPECT_EQ(s.entityId, 0u);
  // All bits set, not 0, so filling the record with zeros is not enough to produce this default or
  // the next one.
  EXPECT_EQ(s.transpId, 0xFFFFFFFFu);
  EXPECT_EQ(s.creationTarget, 0xFFFFFFFFu);
  // A negative clock means the entity is not being destroyed. A value of 0 would already mark it
  // as dying, and the entity table's look-up would hide it.
  EXPECT_EQ(s.destructionTime, -1.0f);
  EXPECT_EQ(s.serviceEnergy, 40000.0f);  // the constant's default
  // The whole word is compared, so a further flag set by the constructor fails here.
  EXPECT_EQ(s.flags, 0x10000000u);

  // Fields of different integer types share one table by widening to int64_t, and the name tells
  // which row failed. A field added to the record is checked only once it has a row here.
  const struct {
    const char* field;
    int64_t value;
  } integers[] = {
      {"isle flags", s.isleFlags},       {"presence", s.presence},
      {"tubes link", s.tubesLink},       {"energy link", s.energyLink},
      {"tubes value", s.tubesValue},     {"seen mask", s.seenMask},
      {"radar mask", s.radarMask},       {"jammed mask", s.jammedMask},
      {"heard mask", s.heardMask},       {"arc word", s.arcWord},
      {"group mask", s.groupMask},       {"free cargo space", s.freeCargoSpace},
      {"cargo capacity", s.cargoCapacity}, {"work state", s.workState},
      {"last tab", s.lastTab},           {"animation frame", s.animationFrame},
      {"owner", s.owner},                {"facing", s.facing},
      {"ai order", s.aiOrder},           {"maximum health", s.maxHealth},
      {"health", s.health},              {"maximum energy", s.maxEnergy},
      {"energy per move", s.energyPerMove}, {"energy per attack", s.energyPerAttack},
      {"energy", s.energy},              {"maximum action points", s.maxActionPoints},
      {"action points per move", s.actionPointsPerMove}, {"action points per attack", s.actionPointsPerAttack},
      {"action points", s.actionPoints}, {"sight range", s.sightRange},
      {"radar range", s.radarRange},     {"level", s.level},
      {"upgrade level", s.upgradeLevel}, {"range min", s.rangeMin},
      {"range max", s.rangeMax},         {"inaccuracy probability", s.inaccProb},
      {"inaccuracy range", s.inaccRange}, {"armour base", s.armorBase},
      {"armour front", s.armorFront},    {"armour side", s.armorSide},
      {"armour back", s.armorBack},      {"armour top", s.armorTop},
      {"explosion range", s.explosionRange},
  };
  for (const auto& row : integers) EXPECT_EQ(row.value, 0) << row.field;

  // Kept apart from the integers because a fraction such as 0.5 has no place in an int64_t.
  const struct {
    const char* field;
    float value;
  } floats[] = {
      {"destruction begin", s.destructionTimeBegin}, {"is dead", s.isDead},   {"construction priority", s.conPriority},
      {"speed", s.speed},                            {"experience", s.experience}, {"view angle", s.viewAngle},
      {"view cosine", s.viewCosine},
  };
  for (const auto& row : floats) EXPECT_EQ(row.value, 0.0f) << row.field;

  for (float v : s.floatPosition) EXPECT_EQ(v, 0.0f);
  for (float v : s.rotation) EXPECT_EQ(v, 0.0f);
  for (float v : s.creationResources) EXPECT_EQ(v, 0.0f);
  for (int32_t v : s.position) EXPECT_EQ(v, 0);
  for (int32_t v : s.footprintTiles) EXPECT_EQ(v, 0);
  for (int32_t v : s.buildingValues) EXPECT_EQ(v, 0);
  for (int32_t v : s.attack) EXPECT_EQ(v, 0);
  for (int32_t v : s.explosion) EXPECT_EQ(v, 0);
  for (TAIGroup* group : s.tacticalAiGroups) EXPECT_EQ(group, nullptr);
  EXPECT_EQ(s.nodeMatrixOverrides, nullptr);
  EXPECT_EQ(s.model, nullptr);
  // The bare record has no such list; the tests of the entity root class expect a non-null one in
  // the state of a constructed entity.
  EXPECT_EQ(s.seen, nullptr);
  EXPECT_TRUE(s.cargo.empty());
  EXPECT_TRUE(s.productionQueue.empty());
  EXPECT_TRUE(s.creatorRequests.empty());
  EXPECT_TRUE(s.commandActions.empty());
  EXPECT_TRUE(s.specialActions.empty());
  EXPECT_TRUE(s.nodeEmitters.empty());
  EXPECT_EQ(s.GetName(), nullptr);
  EXPECT_EQ(s.GetEventName(), nullptr);
  EXPECT_EQ(s.GetAiScript(), nullptr);
}

TEST_F(EntityStateTest, ProductionQueueEntriesHoldAtMostNine) {
  UnitTemplate* tank = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  UnitTemplate* jeep = test::EntityWorld::Template("jeep", "UnitBuggy", kCategoryUnit);
  // The adds are made in the order listed, and queue is the expected content from front to back.
  struct Case {
    std::vector<std::pair<UnitTemplate*, int>> adds;
    std::vector<std::pair<UnitTemplate*, int>> queue;
  };
  // An order tops up the last entry to nine if it has the same template, and the rest opens new
  // entries: 20 gives 9, 9 and 2, while 5 then 7 puts 4 into the first entry and leaves 3. Tank,
  // jeep, tank stays three entries, as only the last one is topped up. A count of 0 adds nothing.
  const Case cases[] = {
      {{{tank, 20}}, {{tank, 9}, {tank, 9}, {tank, 2}}},
      {{{tank, 5}, {tank, 7}}, {{tank, 9}, {tank, 3}}},
      {{{tank, 4}, {tank, 5}}, {{tank, 9}}},
      {{{tank, 4}, {jeep, 5}, {tank, 1}}, {{tank, 4}, {jeep, 5}, {tank, 1}}},
      {{{tank, 0}}, {}},
  };
  for (const Case& c : cases) {
    EntityState s;
    for (const auto& [t, n] : c.adds) s.AddProductionOrder(t, n);
    // Stops the test on a wrong size, since the loop below indexes the real queue by the expected
    // length.
    ASSERT_EQ(s.productionQueue.size(), c.queue.size());
    for (size_t i = 0; i < c.queue.size(); ++i) {
      EXPECT_EQ(s.productionQueue[i].unitTemplate, c.queue[i].first);
      EXPECT_EQ(s.productionQueue[i].count, c.queue[i].second);
    }
  }
}

TEST_F(EntityStateTest, RemovingTheFirstEntryRefundsSteelAndTheFifthValue) {
  UnitTemplate* tank = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  PlayerRecord& owner = *GetGameState().Player(2);
  EntityState s;
  // Must match the player whose stocks are checked, as the refund goes to the record's owner.
  s.owner = 2;
  s.AddProductionOrder(tank, 1);
  s.AddProductionOrder(test::EntityWorld::Template("jeep", "UnitBuggy", kCategoryUnit), 1);
  // Each slot holds a different amount, so a stock shows which slot paid it: 30 at index 2 returns
  // as steel, 40 at index 3 as high steel and 50 at index 4 as iron.
  float spent[kCreationResourceCount] = {10, 20, 30, 40, 50, 60, 70};
  std::copy(spent, spent + kCreationResourceCount, s.creationResources);
  // A later entry never refunds and leaves the spending record alone.
  s.RemoveProductionOrder(1, true);
  EXPECT_EQ(s.productionQueue.size(), 1u);
  EXPECT_FLOAT_EQ(s.creationResources[kCreationSteel], 30.0f);
  // With one entry left, 5 and -1 are both out of range and are ignored.
  s.RemoveProductionOrder(5, true);
  s.RemoveProductionOrder(-1, true);
  EXPECT_EQ(s.productionQueue.size(), 1u);
  s.RemoveProductionOrder(0, true);
  EXPECT_TRUE(s.productionQueue.empty());
  // The whole stock is compared, not the gain, so these amounts rely on player 2 starting with
  // none.
  EXPECT_FLOAT_EQ(owner.stocks[kResourceIron], 50.0f);
  EXPECT_FLOAT_EQ(owner.stocks[kResourceSteel], 30.0f);
  EXPECT_FLOAT_EQ(owner.stocks[kResourceHighSteel], 40.0f);
  EXPECT_FLOAT_EQ(owner.stocks[kResourceWater], 0.0f);
  EXPECT_FLOAT_EQ(owner.stocks[kResourceEnergy], 0.0f);
  // The refund also empties the spending record, so the same resources cannot be paid back again
  // for the next entry.
  for (float v : s.creationResources) EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST_F(EntityStateTest, CargoLoadsRemovesAndIndexes) {
  UnitTemplate* ship = test::EntityWorld::Template("ship", "UnitAlligator", kCategoryUnit);
  ship->cargoSpace = 500;
  UnitTemplate* plane = test::EntityWorld::Template("plane", "UnitCrux", kCategoryUnit);
  plane->unitType = kAirUnit;
  plane->cargoVolume = 100;
  Entity* transport = test::EntityWorld::Spawn("ship", 0, 300, -201);
  // An unusual height, so that finding it on the aircraft after loading proves it was copied from
  // the transport.
  transport->state->floatPosition[1] = 42.5f;
  Entity* aircraft = test::EntityWorld::Spawn("plane", 0);
  EntityState& s = *transport->state;
  EXPECT_EQ(s.GetCargoId(0), kNoEntity);
  // The return value is the number of units still carried, here 0 because the cargo is empty.
  EXPECT_EQ(s.RemoveCargo(aircraft->Id()), 0);
  ASSERT_EQ(s.AddCargo(aircraft->Id()), 1);
  // No entity has this id, so it is refused and the cargo stays as it was.
  EXPECT_EQ(s.AddCargo(0x0000FFFFu), 0);
  EXPECT_EQ(s.GetCargoId(0), aircraft->Id());
  EXPECT_EQ(s.GetCargoId(-1), kNoEntity);
  EXPECT_EQ(s.GetCargoId(1), kNoEntity);
  // 500 of space less the plane's volume of 100.
  EXPECT_EQ(s.freeCargoSpace, 400);
  EXPECT_EQ(aircraft->state->transpId, transport->Id());
  EXPECT_EQ(aircraft->state->arcWord, 15);
  // Loading moves the unit to its carrier's place; the aircraft was spawned without one of its
  // own.
  EXPECT_EQ(aircraft->state->position[0], 300);
  EXPECT_EQ(aircraft->state->position[2], -201);
  EXPECT_FLOAT_EQ(aircraft->state->floatPosition[1], 42.5f);
  // The same 0 as for the failed removal above, so only the cleared carrier id and the returned
  // space show that it worked.
  EXPECT_EQ(s.RemoveCargo(aircraft->Id()), 0);
  EXPECT_EQ(aircraft->state->transpId, kNoEntity);
  EXPECT_EQ(s.freeCargoSpace, 500);
}

// Taking a unit out of a cargo of several moves the last one into its place, so the cargo
// keeps no gap; each removal gives the unit's volume back.
TEST_F(EntityStateTest, RemovingFromALongerCargoMovesTheLastIntoTheGap) {
  UnitTemplate* ship = test::EntityWorld::Template("ship", "UnitAlligator", kCategoryUnit);
  ship->cargoSpace = 1000;
  test::EntityWorld::Template("jeep", "UnitBuggy", kCategoryUnit)->cargoVolume = 10;
  Entity* transport = test::EntityWorld::Spawn("ship", 0);
  EntityState& s = *transport->state;
  Entity* a = test::EntityWorld::Spawn("jeep", 0);
  Entity* b = test::EntityWorld::Spawn("jeep", 0);
  Entity* c = test::EntityWorld::Spawn("jeep", 0);
  Entity* d = test::EntityWorld::Spawn("jeep", 0);
  for (Entity* e : {a, b, c, d}) ASSERT_EQ(s.AddCargo(e->Id()), 1);
  EXPECT_EQ(s.freeCargoSpace, 960);
  // Walks the cargo until an index past the end gives kNoEntity, and reads s by reference, so each
  // call sees the present order.
  auto order = [&s] {
    std::vector<EntityID> ids;
    for (int32_t i = 0; s.GetCargoId(i) != kNoEntity; ++i) ids.push_back(s.GetCargoId(i));
    return ids;
  };
  // From a, b, c, d the last unit d takes index 1, giving a, d, c and a count of 3.
  EXPECT_EQ(s.RemoveCargo(b->Id()), 3);
  EXPECT_EQ(order(), (std::vector<EntityID>{a->Id(), d->Id(), c->Id()}));
  EXPECT_EQ(b->state->transpId, kNoEntity);
  // Changing its place in the array leaves d carried by the same transport.
  EXPECT_EQ(d->state->transpId, transport->Id());
  EXPECT_EQ(s.freeCargoSpace, 970);
  EXPECT_EQ(s.RemoveCargo(a->Id()), 2);
  EXPECT_EQ(order(), (std::vector<EntityID>{c->Id(), d->Id()}));
  // A unit that is not carried changes nothing.
  EXPECT_EQ(s.RemoveCargo(b->Id()), 2);
  // Still 1000 less two volumes of 10: the failed removal of b did not give its volume back a
  // second time.
  EXPECT_EQ(s.freeCargoSpace, 980);
  // Here the unit removed is itself the last, so nothing has to move.
  EXPECT_EQ(s.RemoveCargo(d->Id()), 1);
  EXPECT_EQ(order(), (std::vector<EntityID>{c->Id()}));
  EXPECT_EQ(s.RemoveCargo(c->Id()), 0);
  EXPECT_TRUE(order().empty());
  EXPECT_EQ(s.freeCargoSpace, 1000);
  for (Entity* e : {a, b, c, d}) EXPECT_EQ(e->state->transpId, kNoEntity);
}


// The passes over every entity of a frame read few lines of its records, whose places in memory
// follow no order: each group of fields that one pass reads lies within one cache line of the
// record (both records start on a line), and what the entity pass asks of a unit at rest lies in
// the entity's first line and the state's first and movement lines.
TEST_F(EntityStateTest, WhatTheFramesPassesReadOfAnEntityLiesInFewLines) {
  auto* e = new Technology();
  const EntityState& s = *e->state;
  constexpr uintptr_t kLine = 64;
  // lineOf counts from the start of a record, so its results are real cache lines only if both
  // records begin on one.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % kLine, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&s) % kLine, 0u);
  const auto lineOf = [kLine](const void* record, const void* field, size_t size) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(field) - reinterpret_cast<uintptr_t>(record);
    return std::pair<uintptr_t, uintptr_t>{first / kLine, (first + size - 1) / kLine};
  };
  // Holds a plain address and size so that fields of different types fit in one list. The name is
  // free text, which lets the class table pointer be listed although it has no member name.
  struct Field {
    const char* name;
    const void* at;
    size_t size;
  };
// Takes the name from the member expression itself, nested ones such as orders.count included. For
// an array, sizeof covers all its elements, so the whole array must fit in the line.
#define KVZ_FIELD(record, f) Field{#f, &(record).f, sizeof((record).f)}
  const struct {
    const char* group;
    const void* record;
    std::vector<Field> fields;
  } groups[] = {
      {"the state's first line: flags, detection masks, owner, destruction clock, world position",
       &s,
       {KVZ_FIELD(s, flags), KVZ_FIELD(s, seenMask), KVZ_FIELD(s, heardMask), KVZ_FIELD(s, owner),
        KVZ_FIELD(s, destructionTime), KVZ_FIELD(s, floatPosition)}},
      {"the model's drawing",
       &s,
       {KVZ_FIELD(s, model), KVZ_FIELD(s, animationFrame), KVZ_FIELD(s, rotation), KVZ_FIELD(s, footprintTiles),
        KVZ_FIELD(s, nodeMatrixOverrides)}},
      {"the move under way and the attack's shot",
       &s,
       {KVZ_FIELD(s, move_intercepted), KVZ_FIELD(s, move_start_pending), KVZ_FIELD(s, move_duration),
        KVZ_FIELD(s, move_record_count), KVZ_FIELD(s, move_segments), KVZ_FIELD(s, attack_shot)}},
      {"the status bars' values",
       &s,
       {KVZ_FIELD(s, maxHealth), KVZ_FIELD(s, health), KVZ_FIELD(s, maxEnergy), KVZ_FIELD(s, energy),
        KVZ_FIELD(s, energyPerAttack), KVZ_FIELD(s, maxActionPoints), KVZ_FIELD(s, actionPointsPerAttack),
        KVZ_FIELD(s, actionPoints), KVZ_FIELD(s, level), KVZ_FIELD(s, upgradeLevel)}},
      {"the entity's first line: its class table (at its start), state, template, model instance, list links, "
       "cargo flag, node emitters' mark and order count",
       e,
       {Field{"class table", e, sizeof(void*)}, KVZ_FIELD(*e, unitTemplate), KVZ_FIELD(*e, state),
        KVZ_FIELD(*e, meshInstance), KVZ_FIELD(*e, cargoSendOutPending), KVZ_FIELD(*e, nodeEmittersStarted),
        KVZ_FIELD(*e, nextOfOwner), KVZ_FIELD(*e, nextVisible), KVZ_FIELD(*e, orders.count)}},
  };
#undef KVZ_FIELD
  for (const auto& g : groups) {
    // The group's first field sets the line the others must share, so a group must not be empty.
    // That field must not straddle two lines either.
    const auto [line, last] = lineOf(g.record, g.fields.front().at, g.fields.front().size);
    EXPECT_EQ(line, last) << g.group << ": " << g.fields.front().name;
    for (const Field& f : g.fields) {
      const auto [first, end] = lineOf(g.record, f.at, f.size);
      EXPECT_EQ(first, line) << g.group << ": " << f.name;
      EXPECT_EQ(end, line) << g.group << ": " << f.name;
    }
  }
  // Comes last because s and the addresses in the groups point into the entity and its state. The
  // checks above use EXPECT, which does not leave the test, so this is reached even when one
  // fails.
  delete e;
}

}  // namespace
}  // namespace kvz
