// The tubes net's files: eaipaths and eaipthpl (graphs) and eaibldpl (planned buildings) written,
// read back in reverse list order, written again byte for byte after a second round, plans that
// repeat the built runs left out, and malformed files refused whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "economy/tubes_net.h"
#include "render/chunk_file.h"
#include "support/temp_dir.h"

namespace kvz::test {
namespace {

// Saves tubes nets to files in a temporary work folder, loads them into fresh nets, and compares
// both the lists and the raw bytes. Loading puts records into a list in the reverse of file order,
// so one round may change the bytes but two rounds restore them; the tests rely on that
// throughout. The last test goes below the file names: it writes hand-made chunks, reads them back
// as bytes and feeds them to the loaders, which must leave the net empty when anything is wrong.
class TubesFilesTest : public ::testing::Test {
 protected:
  TubesFilesTest() : cd_(dir_.path()) { std::filesystem::create_directories(dir_.Path("save/work")); }

  std::string Bytes(const std::string& name) const { return dir_.Read("save/work/" + name); }

  // Adds three segments to the net's built graph only; the planned graph is left for the tests to
  // fill.
  static void Route(TubesNet& net) {
    net.RouteSegment(0, 0, 5, 2, nullptr, nullptr);
    net.RouteSegment(0, 3, 3, 0, nullptr, nullptr);
    net.RouteSegment(7, 7, 7, 1, nullptr, nullptr);
  }

  // Must stay declared before cd_, which is initialised from its path and, being destroyed first,
  // is gone before the folder is.
  TempDir dir_;
  ScopedChdir cd_;
};

TEST_F(TubesFilesTest, PathsComeBackInReverseOrderAndASecondRoundGivesTheFirstFile) {
  TubesNet first(3);
  Route(first);
  // The argument picks the graph: 0 saves the built one as eaipaths, 1 the planned one as
  // eaipthpl, each name followed by the net's number.
  ASSERT_TRUE(first.SavePaths(0));
  const std::string a = Bytes("eaipaths3");
  ASSERT_FALSE(a.empty());

  TubesNet second(3);
  second.LoadPaths(0);
  ASSERT_NE(second.built, nullptr);
  EXPECT_EQ(second.built->kind, 0);
  EXPECT_EQ(second.built->NodeCount(), first.built->NodeCount());
  EXPECT_EQ(second.built->PathCount(), first.built->PathCount());
  // Reverse order: the first node written is the last in the loaded list.
  const TubeNode* last = second.built->nodes;
  while (last->next != nullptr) last = last->next;
  EXPECT_EQ(last->x, first.built->nodes->x);
  EXPECT_EQ(last->y, first.built->nodes->y);
  for (const TubeNode* n = second.built->nodes; n != nullptr; n = n->next) {
    // A built graph comes back pending and unconnected, unlike a loaded plan, whose nodes the next
    // test expects to be connected.
    EXPECT_EQ(n->pending, 1);
    EXPECT_EQ(n->connected, 0);
  }
  ASSERT_TRUE(second.SavePaths(0));
  const std::string b = Bytes("eaipaths3");
  // Only the size can be compared here, because the second net writes the same records in the
  // opposite order.
  EXPECT_EQ(b.size(), a.size());

  TubesNet third(3);
  third.LoadPaths(0);
  ASSERT_TRUE(third.SavePaths(0));
  EXPECT_EQ(Bytes("eaipaths3"), a);
}

TEST_F(TubesFilesTest, APlanRepeatingTheBuiltRunsKeepsItsSize) {
  TubesNet net(2);
  Route(net);
  // Only built runs exist so far, yet the plan file is written, so a saved plan includes them.
  ASSERT_TRUE(net.SavePaths(1));
  const std::string first = Bytes("eaipthpl2");
  // The net keeps its built runs while loading a plan that repeats them. If saving did not drop
  // the repeats, the file would grow with each round.
  for (int round = 0; round < 3; ++round) {
    net.LoadPaths(1);
    ASSERT_NE(net.planned, nullptr);
    for (const TubeNode* n = net.planned->nodes; n != nullptr; n = n->next) EXPECT_EQ(n->connected, 1);
    ASSERT_TRUE(net.SavePaths(1));
    EXPECT_EQ(Bytes("eaipthpl2").size(), first.size()) << "round " << round;
  }
  // A planned run of its own is kept beside the built ones.
  TubeNode* a = net.planned->MakeNode(20, 20);
  // The routed segments stay within 0 to 7 on both axes, so these nodes cannot coincide with a
  // built run and be dropped as repeats.
  TubeNode* b = net.planned->MakeNode(22, 20);
  net.planned->MakePath(a, b, {{nullptr, 20, 20}, {nullptr, 21, 20}, {nullptr, 22, 20}});
  ASSERT_TRUE(net.SavePaths(1));
  // Two nodes of 8 octets, one pair of node indexes of 8 and three points of 8 add 48 octets. The
  // new path also brings two chunks, its indexes and its points, each with a directory entry.
  EXPECT_EQ(Bytes("eaipthpl2").size(), first.size() + 2 * 8 + 8 + 3 * 8 + 2 * kChunkDirEntrySize);
}

// Having nothing to save counts as success, so a true result does not prove that a file exists.
TEST_F(TubesFilesTest, NothingIsWrittenWithoutNodesOrPlannedBuildings) {
  TubesNet net(1);
  EXPECT_TRUE(net.SavePaths(0));
  EXPECT_TRUE(net.SavePlans());
  EXPECT_FALSE(dir_.Exists("save/work/eaipaths1"));
  EXPECT_FALSE(dir_.Exists("save/work/eaibldpl1"));
}

TEST_F(TubesFilesTest, PlannedBuildingsComeBackInReverseOrder) {
  TubesNet net(4);
  const struct {
    const char* name;
    int x, z, facing;
  } plans[] = {{"BPowerPlant", 100, -200, 2}, {"", 5, 5, 0}, {"BIronOreMine", -3000, 70000, 7}};
  for (const auto& p : plans) {
    auto* record = new PlannedBuilding;
    record->className = p.name;
    record->x = p.x;
    record->z = p.z;
    record->facing = static_cast<uint8_t>(p.facing);
    record->next = net.plannedBuildings;
    net.plannedBuildings = record;
  }
  ASSERT_TRUE(net.SavePlans());
  const std::string a = Bytes("eaibldpl4");
  TubesNet loaded(4);
  loaded.LoadPlans();
  // Newest first when written, so the loaded list runs in the order they were added, without
  // the nameless one.
  const PlannedBuilding* p = loaded.plannedBuildings;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->className, "BPowerPlant");
  EXPECT_EQ(p->x, 100);
  EXPECT_EQ(p->z, -200);
  EXPECT_EQ(p->facing, 2);
  ASSERT_NE(p->next, nullptr);
  EXPECT_EQ(p->next->className, "BIronOreMine");
  // 70000 does not fit in 16 bits, so this fails if the coordinate is ever stored narrower.
  EXPECT_EQ(p->next->z, 70000);
  EXPECT_EQ(p->next->next, nullptr);
  ASSERT_TRUE(loaded.SavePlans());
  TubesNet again(4);
  again.LoadPlans();
  ASSERT_TRUE(again.SavePlans());
  // Two loads reverse the list twice, so the bytes match again. It also shows that the first save
  // had already left the nameless record out, since the later nets never held it.
  EXPECT_EQ(Bytes("eaibldpl4"), a);
}

// A file of entries, written to the work folder and read back into memory.
struct Entry {
  uint32_t key;
  std::vector<uint8_t> body;
};
// Lays out each value as four octets, lowest first. The cast to unsigned makes -1 come out as four
// octets of 255.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out;
  for (int32_t v : words) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return out;
}

TEST_F(TubesFilesTest, MalformedFilesAreRefusedWhole) {
  auto file = [&](uint32_t type, uint32_t version, const std::vector<Entry>& entries) {
    ChunkFileWriter w("save\\work", "bad");
    w.set_type(type);
    w.set_version(version);
    for (const Entry& e : entries) w.add_chunk(e.key, static_cast<uint32_t>(e.body.size()), e.body.empty() ? nullptr : e.body.data());
    // The file has to be finished before it is read back. ASSERT_TRUE cannot be used here, as it
    // returns without a value and this lambda returns a string.
    EXPECT_TRUE(w.finish());
    return Bytes("bad");
  };
  // Two nodes, (1, 1) and (3, 1), so the valid node indexes are 0 and 1.
  const std::vector<uint8_t> nodes = Words({1, 1, 3, 1});
  const std::vector<uint8_t> points = Words({1, 1, 2, 1, 3, 1});
  const struct {
    const char* name;
    uint32_t type, version;
    // The chunks are the node table, the counts of paths and points, then a pair of node indexes
    // and the points for each path. Counts of 1 and 3 fit the shared points; 2 and 3 promise a
    // missing path, and 1 and 4 a missing point.
    std::vector<Entry> entries;
  } paths[] = {
      {"another type", 0xF701, 0x10000, {{0xF801, nodes}, {0xF802, Words({0, 0})}}},
      {"another version", 0xF800, 0x10001, {{0xF801, nodes}, {0xF802, Words({0, 0})}}},
      {"a node table of 4 octets", 0xF800, 0x10000, {{0xF801, Words({1})}, {0xF802, Words({0, 0})}}},
      {"a node table of 12 octets", 0xF800, 0x10000, {{0xF801, Words({1, 1, 3})}, {0xF802, Words({0, 0})}}},
      {"no counts", 0xF800, 0x10000, {{0xF801, nodes}}},
      {"counts of 4 octets", 0xF800, 0x10000, {{0xF801, nodes}, {0xF802, Words({1})}}},
      {"an index at the node count", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, Words({1, 3})}, {0xF803, Words({0, 2})}, {0xF804, points}}},
      {"a huge index", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, Words({1, 3})}, {0xF803, Words({-1, 0})}, {0xF804, points}}},
      {"points not a multiple of 8", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, Words({1, 3})}, {0xF803, Words({0, 1})}, {0xF804, Words({1, 1, 2})}}},
      {"fewer paths than counted", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, Words({2, 3})}, {0xF803, Words({0, 1})}, {0xF804, points}}},
      {"a path without its points", 0xF800, 0x10000, {{0xF801, nodes}, {0xF802, Words({1, 3})}, {0xF803, Words({0, 1})}}},
      {"a point total that differs", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, Words({1, 4})}, {0xF803, Words({0, 1})}, {0xF804, points}}},
  };
  for (const auto& c : paths) {
    SCOPED_TRACE(c.name);
    const std::string bytes = file(c.type, c.version, c.entries);
    // Both graphs are tried, each with a fresh net, so nothing from an earlier load can hide a
    // partial one.
    for (int which = 0; which < 2; ++which) {
      TubesNet net(0);
      ChunkFileReader reader(bytes.data(), bytes.size());
      std::string reason;
      EXPECT_FALSE(net.LoadPathsFrom(reader, which, &reason));
      EXPECT_FALSE(reason.empty());
      EXPECT_EQ(net.built, nullptr);
      EXPECT_EQ(net.planned, nullptr);
    }
  }
  // The sound file of the same entries loads.
  {
    const std::string bytes = file(0xF800, 0x10000, {{0xF801, nodes}, {0xF802, Words({1, 3})}, {0xF803, Words({0, 1})}, {0xF804, points}});
    TubesNet net(0);
    ChunkFileReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(net.LoadPathsFrom(reader, 0));
    ASSERT_NE(net.built, nullptr);
    EXPECT_EQ(net.built->NodeCount(), 2u);
    ASSERT_EQ(net.built->PathCount(), 1u);
    // Indexes count in file order, not in the reversed list: 0 is the node at x 1 and 1 the node
    // at x 3.
    EXPECT_EQ(net.built->paths->from->x, 1);
    EXPECT_EQ(net.built->paths->to->x, 3);
    EXPECT_EQ(net.built->paths->points.size(), 3u);
  }
  std::vector<uint8_t> name = {'B', 'x', 0};
  const struct {
    const char* name;
    // Each planned building is a name chunk, ending in a zero, followed by a record of three
    // words, 12 octets.
    std::vector<Entry> entries;
  } plans[] = {
      {"a name without its zero", {{0xF702, {'B', 'x'}}, {0xF703, Words({0, 1, 2})}}},
      {"a name without its record", {{0xF702, name}}},
      {"a record of 8 octets", {{0xF702, name}, {0xF703, Words({0, 1})}}},
      {"a good entry, then a bad one", {{0xF702, name}, {0xF703, Words({0, 1, 2})}, {0xF702, name}, {0xF702, name}}},
  };
  for (const auto& c : plans) {
    SCOPED_TRACE(c.name);
    const std::string bytes = file(0xF701, 0x10000, c.entries);
    TubesNet net(0);
    ChunkFileReader reader(bytes.data(), bytes.size());
    std::string reason;
    EXPECT_FALSE(net.LoadPlansFrom(reader, &reason));
    EXPECT_FALSE(reason.empty());
    // In the last case the first building is complete, and it must be discarded too once the
    // second proves bad.
    EXPECT_EQ(net.plannedBuildings, nullptr);
  }
  // An empty name chunk names no class: the plan loads without a template.
  {
    const std::string bytes = file(0xF701, 0x10000, {{0xF702, {}}, {0xF703, Words({0, 1, 2})}});
    TubesNet net(0);
    ChunkFileReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(net.LoadPlansFrom(reader));
    ASSERT_NE(net.plannedBuildings, nullptr);
    EXPECT_EQ(net.plannedBuildings->className, "");
    EXPECT_EQ(net.plannedBuildings->unitTemplate, nullptr);
    // The record's words are 0, 1 and 2, so x is read from the second word, not the first.
    EXPECT_EQ(net.plannedBuildings->x, 1);
  }
}

}  // namespace
}  // namespace kvz::test
