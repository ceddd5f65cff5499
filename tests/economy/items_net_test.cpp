// The items net over a technology tree made in code: a headquarters, an academy and a factory; a
// tank with its research and three upgrade levels that the factory produces; a heavy tank whose
// research needs a tank created after upgrade level 2; a laser technology. Its state machine,
// list files, requirement texts, the step search and the eaiitm file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "economy/items_net.h"
#include "economy/tech_tree.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "mission/scenario_script.h"
#include "render/chunk_file.h"
#include "support/temp_dir.h"

namespace kvz::test {
namespace {

// Checks the graph that decides what a player can build or research, and the list and save files
// that feed it. SetUp makes a small set of templates whose conditions refer to each other by name,
// and build turns them into items. Tests then report items as done, or read a list and apply it,
// and check the marks that the net derives from this. Items are found by template and kind: 2 is a
// building, 3 a unit's base item, 4 its research and 5 to 7 its three upgrades. Templates must be
// complete before build, and a change to them needs another build.
class ItemsNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's object creation: the mission code frees the chains these tests put into
    // templates with them.
    InstallObjectCreation(nullptr);
    // Templates live in global lists; leftovers from another test would become items too and shift
    // the indices.
    DeleteAllTemplates();
    // The requirement texts print these as six hex digits, so three distinct values let a test
    // read the state from the text: done, available now, or still out of reach.
    Tooltip_NeededItemsReadyColor = 0x10d010;
    Tooltip_NeededItemsAvailableColor = 0xd01010;
    Tooltip_NeededItemsFutureColor = 0x808080;
    // Templates are pushed at the head of their list: the last made comes first.
    laser = Make(kCategoryTechnology, "laser");
    laser->unitResearchCost.time = 30;
    laser->researchUnitSet = {"laser"};
    // Conditions name entries of other templates' sets, here the academy's createUnitSet, so the
    // spelling has to match exactly.
    laser->unitResearchCondition = Expression({{"academy"}});
    heavy = Make(kCategoryUnit, "heavy");
    heavy->unitResearchCost.time = 30;
    heavy->buildCost.time = 10;
    heavy->researchUnitSet = {"heavy_tech"};
    // The suffix asks for more than the research of tank_upg2: a tank has to be created after it.
    // The suffix _researched, used for the tank's third upgrade, asks for the research alone.
    heavy->unitResearchCondition = Expression({{"tank_upg2_created"}});
    tank = Make(kCategoryUnit, "tank");
    tank->unitResearchCost.time = 20;
    tank->buildCost.time = 10;
    // The tank has times and names for all three upgrades and gets three upgrade items. The heavy
    // tank has neither and gets none.
    for (int k = 0; k < 3; ++k) tank->upgradeResearchCost[k].time = 15;
    tank->researchUnitSet = {"tank_tech"};
    tank->researchWeaponSets[0] = {"tank_upg1"};
    tank->researchWeaponSets[1] = {"tank_upg2"};
    tank->researchWeaponSets[2] = {"tank_upg3"};
    tank->unitResearchCondition = Expression({{"academy"}});
    tank->upgradeResearchConditions[2] = Expression({{"laser_researched"}});
    factory = Make(kCategoryBuilding, "factory");
    factory->buildCost.time = 10;
    factory->createUnitSet = {"factory"};
    factory->producedUnits = {tank, heavy};
    academy = Make(kCategoryBuilding, "academy");
    academy->buildCost.time = 10;
    academy->createUnitSet = {"academy"};
    academy->createCondition = Expression({{"hq"}});
    hq = Make(kCategoryBuilding, "hq");
    hq->buildCost.time = 10;
    hq->createUnitSet = {"hq"};
    // Comes last, since the items, their requirements and their producers are worked out from the
    // templates made above.
    net.build(nullptr);
  }
  void TearDown() override {
    DeleteAllTemplates();
    // The texts are global as well, and the requirement test fills them.
    ResetTexts();
  }

  UnitTemplate* Make(int32_t category, const char* name) {
    UnitTemplate* t = AddTemplate(category, name, name);
    t->category = category;
    // The key under which the requirement texts look up the display name, for example name_tank.
    t->nameKey = std::string("name_") + name;
    return t;
  }
  int32_t Item(const UnitTemplate* t, int32_t kind) const { return net.index_of(t, kind); }
  bool Available(const UnitTemplate* t, int32_t kind) const { return net.is_available(t, kind); }
  // Guards against an index of -1, which index_of gives for a template that lacks the kind.
  bool Next(const UnitTemplate* t, int32_t kind) const {
    const int32_t i = Item(t, kind);
    return i >= 0 && net.items[i].onNextList != 0;
  }
  // The list walked from its head must hold exactly the flagged items.
  void ExpectListsMatchFlags() const {
    // Checks both ways: each item on the list must carry the flag, and the number of steps must
    // equal the number of flags. An item flagged but not linked in would make the counts differ.
    int counted = 0;
    for (int32_t i = net.availableHead; i >= 0; i = net.items[i].availableNext, ++counted) {
      EXPECT_EQ(net.items[i].available, 1) << i;
    }
    int flagged = 0;
    for (const ItemsNetItem& it : net.items) flagged += it.available;
    EXPECT_EQ(counted, flagged);
  }

  UnitTemplate* hq = nullptr;
  UnitTemplate* academy = nullptr;
  UnitTemplate* factory = nullptr;
  UnitTemplate* tank = nullptr;
  UnitTemplate* heavy = nullptr;
  UnitTemplate* laser = nullptr;
  items_net net;
};

TEST_F(ItemsNetTest, ItemsFollowTheTemplatesInChainOrder) {
  // Buildings, units, technologies; a template's research, base and upgrades in a row.
  const struct {
    const UnitTemplate* t;
    int32_t kind;
  } expected[] = {{hq, 2},   {academy, 2}, {factory, 2}, {tank, 4},  {tank, 3},  {tank, 5},
                  {tank, 6}, {tank, 7},    {heavy, 4},   {heavy, 3}, {laser, 4}};
  // Stops the test on a wrong count, because the loop below indexes expected by the net's own
  // count.
  ASSERT_EQ(net.count(), static_cast<int32_t>(std::size(expected)));
  for (int32_t i = 0; i < net.count(); ++i) {
    EXPECT_EQ(net.items[i].unitTemplate, expected[i].t) << i;
    EXPECT_EQ(net.items[i].kind, expected[i].kind) << i;
  }
  // Upgrade 1 waits for the research, not the base item; the factory produces both units.
  EXPECT_EQ(net.items[Item(tank, 5)].prerequisite, Item(tank, 4));
  EXPECT_EQ(net.items[Item(tank, 6)].prerequisite, Item(tank, 5));
  EXPECT_EQ(net.items[Item(tank, 3)].producer, Item(factory, 2));
  // The produced items are chained with the last one first: the heavy tank leads although the
  // factory lists the tank before it.
  EXPECT_EQ(net.items[Item(factory, 2)].firstProduced, Item(heavy, 3));
  // A kind the template does not have gives -1.
  EXPECT_EQ(net.index_of(laser, 1), -1);
}

TEST_F(ItemsNetTest, StateTable) {
  // Each row is one report; the columns the states after it.
  const struct {
    const char* step;
    const UnitTemplate* t;
    int32_t kind;
    // 1 reports the item as done, 0 as lost.
    uint8_t value;
    bool tankResearch, tankBase, tankUpgrade1, heavyResearch, academyNext;
  } rows[] = {
      {"start", nullptr, 0, 0, false, false, false, false, true},
      {"hq built", hq, 2, 1, false, false, false, false, false},
      {"academy built", academy, 2, 1, true, false, false, false, false},
      {"tank researched, no factory", tank, 4, 1, false, false, true, false, false},
      {"factory built", factory, 2, 1, false, true, true, false, false},
      {"factory lost", factory, 2, 0, false, false, true, false, false},
      {"factory again", factory, 2, 1, false, true, true, false, false},
      {"upgrade 1", tank, 5, 1, false, true, false, false, false},
      {"a tank before upgrade 2", tank, 3, 1, false, true, false, false, false},
      {"upgrade 2", tank, 6, 1, false, true, false, false, false},
      {"a tank after upgrade 2", tank, 3, 1, false, true, false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.step);
    // The first row has no template and checks the state straight after build.
    if (row.t != nullptr) net.set_done_by_template(row.t, row.kind, row.value);
    EXPECT_EQ(Available(tank, 4), row.tankResearch);
    EXPECT_EQ(Available(tank, 3), row.tankBase);
    EXPECT_EQ(Available(tank, 5), row.tankUpgrade1);
    // The tank reported before upgrade 2 does not count; only the one reported after it opens the
    // heavy tank's research.
    EXPECT_EQ(Available(heavy, 4), row.heavyResearch);
    EXPECT_EQ(Next(academy, 2), row.academyNext);
    ExpectListsMatchFlags();
  }
  // Buildings stay available once built; research leaves the list once done.
  EXPECT_TRUE(Available(academy, 2));
  EXPECT_TRUE(net.is_done(tank, 4));
  // Kind 6 is the second upgrade, hence level 2 below. A template without upgrades has level 0.
  EXPECT_EQ(net.get_top_done_kind(tank), 6);
  EXPECT_EQ(net.get_upgrade_level(tank), 2);
  EXPECT_EQ(net.get_upgrade_level(hq), 0);
}

TEST_F(ItemsNetTest, TopKindIsUpgradeOneWhenResearchIsAllowedAndNotDone) {
  net.set_done_by_template(hq, 2, 1);
  net.set_done_by_template(academy, 2, 1);
  EXPECT_EQ(net.get_top_kind(tank), 4);
  // Upgrade 1 is one step away: its prerequisite, the research, is available.
  EXPECT_EQ(net.get_top_next_kind(tank), 5);
  // A name on a list allows the research without marking it done. Upgrade 1 then opens as if it
  // were, while the research itself stays available, so the top kind moves from 4 to 5.
  net.read_list_text("tank_tech\n");
  net.apply_list();
  EXPECT_TRUE(Available(tank, 4));
  EXPECT_TRUE(Available(tank, 5));
  EXPECT_EQ(net.get_top_kind(tank), 5);
  // Upgrade 2 is one step away (its prerequisite is available).
  EXPECT_EQ(net.get_top_next_kind(tank), 6);
  // Only a building available: no research kind to show.
  EXPECT_EQ(net.get_top_kind(academy), -1);
}

TEST_F(ItemsNetTest, ListLines) {
  // Leading blanks are skipped, a ! marks the name as disabled, and the name ends at the next
  // blank. Two slashes, a # or nothing at all skip the line, but a single slash is part of the
  // name. A ! alone still makes an entry. A carriage return is dropped, control and high bytes
  // count as blanks, and the last line needs no line end.
  const struct {
    const char* text;
    std::vector<std::pair<uint8_t, std::string>> entries;  // file order
  } cases[] = {
      {"  \t!laser more words\n", {{1, "laser"}}},
      {"/laser\n//laser\n# laser\n\n", {{0, "/laser"}}},
      {"!\nhq\r\n", {{1, ""}, {0, "hq"}}},
      {"\x01\xff tank_tech", {{0, "tank_tech"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Reading only fills listEntries, so it works on a net that was never built; names are matched
    // to items when the list is applied.
    items_net lines;
    lines.read_list_text(c.text);
    ASSERT_EQ(lines.listEntries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(lines.listEntries[i].disable, c.entries[i].first);
      EXPECT_EQ(lines.listEntries[i].name, c.entries[i].second);
    }
  }
}

TEST_F(ItemsNetTest, ADisableLineDisablesTheNameAndItsTwoForms) {
  net.read_list_text("  !laser more words\n");
  net.apply_list();
  EXPECT_EQ(net.items[Item(laser, 4)].disabled, 1);
  // Upgrade 3 of the tank asks for "laser_researched": that requirement is disabled too.
  const ItemRequirement& r = net.items[Item(tank, 7)].groups.front().requirements.front();
  EXPECT_EQ(r.Name(), "laser_researched");
  EXPECT_EQ(r.disabled, 1);
  // A disabled item cannot be made done.
  net.set_done_by_template(laser, 4, 1);
  EXPECT_FALSE(net.is_done(laser, 4));
  // A release list clears the marks again.
  net.listEntries.clear();
  net.read_list_text("laser\n");
  net.apply_list_release();
  EXPECT_EQ(net.items[Item(laser, 4)].disabled, 0);
  EXPECT_EQ(r.disabled, 0);
  // Unlike apply_list, a release does not turn a plain name into an allowed item; it only takes
  // marks away.
  EXPECT_EQ(net.items[Item(laser, 4)].allowed, 0);
}

TEST_F(ItemsNetTest, TheEarlierOfTwoLinesForANameStands) {
  net.read_list_text("laser\n!laser\n");
  net.apply_list();
  EXPECT_EQ(net.items[Item(laser, 4)].allowed, 1);
  EXPECT_EQ(net.items[Item(laser, 4)].disabled, 0);
  // A second net from the same templates, because the first already carries the marks of its own
  // list.
  items_net other;
  other.build(nullptr);
  other.read_list_text("!laser\nlaser\n");
  other.apply_list();
  EXPECT_EQ(other.items[Item(laser, 4)].allowed, 0);
  EXPECT_EQ(other.items[Item(laser, 4)].disabled, 1);
}

// Only the factory is done. The research is merely allowed, and that is enough to stand in for the
// base item's prerequisite.
TEST_F(ItemsNetTest, AnAllowedResearchMakesItsBaseItemAvailable) {
  net.set_done_by_template(factory, 2, 1);
  net.read_list_text("tank_tech\n");
  net.apply_list();
  EXPECT_TRUE(Available(tank, 3));
  EXPECT_FALSE(net.is_done(tank, 4));
}

TEST_F(ItemsNetTest, NextSteps) {
  net.set_done_by_template(hq, 2, 1);
  const int32_t academyItem = Item(academy, 2);
  // An item that is available already is its own next step.
  EXPECT_EQ(net.find_next_step(academyItem), academyItem);
  // The heavy tank's research: the academy, then the tank research, the factory, upgrades.
  const int32_t heavyResearch = Item(heavy, 4);
  // The search goes backwards from what is missing: a tank created after upgrade 2 needs upgrade
  // 2, that needs upgrade 1, that the tank research, and that the academy, the first item that can
  // be built now.
  EXPECT_EQ(net.find_next_step(heavyResearch), academyItem);
  net.set_done_by_template(academy, 2, 1);
  EXPECT_EQ(net.find_next_step(heavyResearch), Item(tank, 4));
  net.set_done_by_template(tank, 4, 1);
  net.set_done_by_template(tank, 5, 1);
  net.set_done_by_template(tank, 6, 1);
  // Upgrade 2 is researched but no tank was created since: the tank is the step, through its
  // producer.
  EXPECT_EQ(net.find_next_step(heavyResearch), Item(factory, 2));
  net.set_done_by_template(factory, 2, 1);
  // With the factory standing, the tank itself can be made and becomes the step.
  EXPECT_EQ(net.find_next_step(heavyResearch), Item(tank, 3));
}

// Each of the two technologies waits for the other, so neither can come first. The search has to
// notice this and return -1 instead of going round without end.
TEST_F(ItemsNetTest, AStepSearchOverACycleEnds) {
  UnitTemplate* a = Make(kCategoryTechnology, "cycle_a");
  UnitTemplate* b = Make(kCategoryTechnology, "cycle_b");
  a->unitResearchCost.time = 5;
  b->unitResearchCost.time = 5;
  a->researchUnitSet = {"cycle_a"};
  b->researchUnitSet = {"cycle_b"};
  a->unitResearchCondition = Expression({{"cycle_b"}});
  b->unitResearchCondition = Expression({{"cycle_a"}});
  // SetUp built the net before these templates existed, so it is built again and the indices are
  // asked for afterwards.
  net.build(nullptr);
  EXPECT_EQ(net.find_next_step(Item(a, 4)), -1);
}

TEST_F(ItemsNetTest, RequirementText) {
  Texts().Set("name_academy", "Academy");
  Texts().Set("name_tank", "Tank");
  Texts().Set("name_laser", "Laser");
  Texts().Set("sm_building", "building");
  Texts().Set("sm_research", "research");
  Texts().Set("sm_upg2", "level 2");
  // The tank's base item: its research prerequisite, listed once with three spaces.
  std::string text;
  // Each call replaces the text, so one string serves the whole test. The colour follows the state
  // of the item asked for: out of reach at first, available once the academy stands, and ready
  // after the research is done.
  net.get_requirements_text(tank, 3, text);
  EXPECT_EQ(text, "   {808080}{b}Tank research{p}\n");
  net.set_done_by_template(hq, 2, 1);
  net.set_done_by_template(academy, 2, 1);
  net.get_requirements_text(tank, 3, text);
  EXPECT_EQ(text, "   {d01010}{b}Tank research{p}\n");
  net.set_done_by_template(tank, 4, 1);
  net.get_requirements_text(tank, 3, text);
  EXPECT_EQ(text, "   {10d010}{b}Tank research{p}\n");
  // A requirement line: two spaces, and "<created> " for an upgrade-created name.
  net.get_requirements_text(heavy, 4, text);
  // The tank research is done by now, but upgrade 2 is not available yet, so the colour is that of
  // an item out of reach.
  EXPECT_EQ(text, "  {808080}{b}Tank level 2<created> {p}\n");
  net.get_requirements_text(tank, 4, text);
  // A requirement that is met stays in the text, in the ready colour.
  EXPECT_EQ(text, "  {10d010}{b}Academy building{p}\n");
  // An allowed requirement is not listed; an unknown item gives nothing.
  net.read_list_text("academy\n");
  net.apply_list();
  net.get_requirements_text(tank, 4, text);
  EXPECT_EQ(text, "");
  net.get_requirements_text(laser, 3, text);
  EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------- eaiitm

std::vector<uint8_t> Word(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Adds a temporary working directory and helpers that write item files chunk by chunk, so that
// tests can make files save_to would not produce.
class ItemsFileTest : public ItemsNetTest {
 protected:
  // The writer is given the relative path save\work, so the folder has to exist under the
  // directory the test runs in.
  ItemsFileTest() : cd_(dir_.path()) { std::filesystem::create_directories(dir_.Path("save/work")); }

  struct Chunk {
    uint32_t key;
    std::vector<uint8_t> body;
  };
  // Writes the chunks through the real writer and returns the finished file's bytes. Type and
  // version are free, so that wrong headers can be made; each call replaces the file of the one
  // before.
  std::string File(uint32_t type, uint32_t version, const std::vector<Chunk>& chunks) {
    ChunkFileWriter w("save\\work", "bad");
    w.set_type(type);
    w.set_version(version);
    for (const Chunk& c : chunks) {
      w.add_chunk(c.key, static_cast<uint32_t>(c.body.size()), c.body.empty() ? nullptr : c.body.data());
    }
    // The file must be finished before it is read back below.
    EXPECT_TRUE(w.finish());
    return dir_.Read("save/work/bad");
  }
  // One entry is three chunks in this order: kind, name length, name. The length is stored apart
  // from the name, so the two can disagree in a bad file.
  static std::vector<Chunk> Entry(int32_t kind, const std::string& name) {
    return {{kItemsKeyKind, Word(static_cast<uint32_t>(kind))},
            {kItemsKeyNameLength, Word(static_cast<uint32_t>(name.size()))},
            {kItemsKeyName, std::vector<uint8_t>(name.begin(), name.end())}};
  }

  // Declared before cd_, whose constructor argument comes from it. Members are destroyed in
  // reverse order, so the directory object also outlives the change of directory.
  TempDir dir_;
  ScopedChdir cd_;
};

TEST_F(ItemsFileTest, DoneItemsComeBack) {
  net.set_done_by_template(hq, 2, 1);
  net.set_done_by_template(academy, 2, 1);
  net.set_done_by_template(tank, 4, 1);
  ASSERT_TRUE(net.save_to("save\\work", "eaiitm2"));
  const std::string bytes = dir_.Read("save/work/eaiitm2");
  items_net loaded;
  // Entries name their items, so the items have to exist before the file is loaded.
  loaded.build(nullptr);
  ChunkFileReader reader(bytes.data(), bytes.size());
  ASSERT_TRUE(loaded.load_from(reader));
  for (int32_t i = 0; i < net.count(); ++i) {
    EXPECT_EQ(loaded.items[i].done, net.items[i].done) << i;
    // What was open to the player has to come back along with the done marks.
    EXPECT_EQ(loaded.items[i].available, net.items[i].available) << i;
  }
  // Saved again, the same file.
  ASSERT_TRUE(loaded.save_to("save\\work", "eaiitm3"));
  EXPECT_EQ(dir_.Read("save/work/eaiitm3"), bytes);
  // Nothing done: no file.
  items_net empty;
  empty.build(nullptr);
  // Saving succeeds even though there is nothing to write.
  ASSERT_TRUE(empty.save_to("save\\work", "eaiitm4"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("save/work/eaiitm4")));
}

TEST_F(ItemsFileTest, MalformedFilesLoadWhatIsThere) {
  auto join = [](std::vector<std::vector<Chunk>> parts) {
    std::vector<Chunk> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<Chunk> one = Entry(2, "hq");
  const std::vector<Chunk> two = Entry(4, "tank");
  // An entry that breaks off: kind and length are there, the name is not.
  std::vector<Chunk> truncated = two;
  truncated.pop_back();
  // The count is only an upper limit: reading ends when the entries do, even for 0xFFFFFFFF. An
  // entry that breaks off, or whose length says 7 for a name of two bytes, is left out, and the
  // file still loads with those before it. The 150-byte name is read whole although no item has
  // it, and hq after it still counts. A missing count or a wrong type or version refuses the file.
  const struct {
    const char* name;
    uint32_t type, version;
    std::vector<Chunk> chunks;
    bool loads;
    std::vector<std::string> names;  // entries read
  } cases[] = {
      {"sound", kItemsFileType, kItemsFileVersion, join({{{kItemsKeyCount, Word(2)}}, one, two}), true, {"hq", "tank"}},
      {"count beyond the entries", kItemsFileType, kItemsFileVersion, join({{{kItemsKeyCount, Word(9)}}, one, two}),
       true, {"hq", "tank"}},
      {"a huge count", kItemsFileType, kItemsFileVersion, join({{{kItemsKeyCount, Word(0xFFFFFFFF)}}, one}), true, {"hq"}},
      {"a 150-byte name", kItemsFileType, kItemsFileVersion,
       join({{{kItemsKeyCount, Word(2)}}, Entry(2, std::string(150, 'x')), one}), true, {std::string(150, 'x'), "hq"}},
      {"truncated", kItemsFileType, kItemsFileVersion, join({{{kItemsKeyCount, Word(2)}}, one, truncated}), true, {"hq"}},
      {"a length that differs from the name", kItemsFileType, kItemsFileVersion,
       join({{{kItemsKeyCount, Word(1)}, {kItemsKeyKind, Word(2)}, {kItemsKeyNameLength, Word(7)}, {kItemsKeyName, {'h', 'q'}}}}),
       true, {}},
      {"no count", kItemsFileType, kItemsFileVersion, one, false, {}},
      {"another type", kItemsFileType + 1, kItemsFileVersion, join({{{kItemsKeyCount, Word(1)}}, one}), false, {}},
      {"another version", kItemsFileType, kItemsFileVersion + 1, join({{{kItemsKeyCount, Word(1)}}, one}), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = File(c.type, c.version, c.chunks);
    std::vector<ItemsFileEntry> entries;
    std::string reason;
    {
      // Reading moves the reader on, so this one gets its own scope and load_from below starts
      // with a fresh one over the same bytes.
      ChunkFileReader reader(bytes.data(), bytes.size());
      EXPECT_EQ(ReadItemsFile(reader, entries, &reason), c.loads);
    }
    // A reason is given exactly when the file is refused.
    EXPECT_EQ(reason.empty(), c.loads);
    ASSERT_EQ(entries.size(), c.names.size());
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].name, c.names[i]);
    items_net loaded;
    loaded.build(nullptr);
    ChunkFileReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(loaded.load_from(reader), c.loads);
    // The headquarters is done only if its entry was read, so a refused file leaves the net
    // untouched in this respect.
    const bool hqDone = std::find(c.names.begin(), c.names.end(), "hq") != c.names.end();
    EXPECT_EQ(loaded.is_done(hq, 2), hqDone);
  }
}

}  // namespace
}  // namespace kvz::test
