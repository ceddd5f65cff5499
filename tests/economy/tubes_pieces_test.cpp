// Tube pieces: the connection word of a piece, the requests CreateRealTubes hands the game server,
// the binding of a new piece through the entity hook, pieces forgotten when they leave the game,
// and which buildings the runs join to the headquarters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "buildings/b_tube_center.h"
#include "buildings/building_world.h"
#include "economy/recording_tube_server.h"
#include "economy/tubes_net.h"
#include "entities/entity_panels.h"

namespace kvz::test {
namespace {

// A piece standing on a cell (world position of the cell's centre).
void PutOnCell(Entity& piece, int32_t x, int32_t y) {
  piece.state->position[0] = x * 16 - 65536 + 8;
  piece.state->position[2] = y * 16 - 65536 + 8;
}

TEST(TubeCenter, ConnectionWordsAsTheTableSays) {
  const struct {
    const char* name;
    uint32_t word;
    uint32_t expected;
    int facing;
    bool selectable;
  } cases[] = {
      {"straight along x: two arms, no model", 17, 17, 0, false},
      {"a bend: the centre", 3, 3 | kTubeWordCentre, 0, true},
      {"no direction", 0, 0, 0, false},
      {"an adapter facing +y: centre latched too", (64u << 8) | 1u, ((64u << 8) | 1u) | kTubeWordCentre | kTubeWordAdapter,
       6, true},
      {"a node word with bit 8: adapter, facing 0", 0x100 | 17u, (0x100 | 17u) | kTubeWordCentre | kTubeWordAdapter, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BTubeCenter piece;
    EXPECT_FALSE(piece.IsSelectable());
    EXPECT_FALSE(piece.CanSwitchOff());
    piece.SetConnections(c.word);
    EXPECT_EQ(piece.Connections(), c.expected);
    EXPECT_EQ(piece.state->facing, c.facing);
    EXPECT_EQ(piece.IsSelectable(), c.selectable);
    EXPECT_EQ((piece.state->flags & kStateActive) != 0, c.selectable);
  }
  // Once shown, the centre stays: a later straight word keeps bit 30.
  BTubeCenter piece;
  piece.SetConnections((64u << 8) | 1u);
  piece.SetConnections(17);
  EXPECT_EQ(piece.Connections(), 17u | kTubeWordCentre);
  EXPECT_TRUE(piece.IsSelectable());
  // AddConnections replaces the directions and always ends as an adapter facing 0.
  BTubeCenter added;
  added.SetConnections(3);
  added.AddConnections(0x144);
  EXPECT_EQ(added.Connections(), 0x44u | kTubeWordCentre | kTubeWordAdapter);
  EXPECT_EQ(added.state->facing, 0);
}

TEST(TubeCenter, StraightMasksAndDirections) {
  for (uint32_t mask = 0; mask < 256; ++mask) {
    EXPECT_EQ(BTubeCenter::IsStraightTubeMask(mask), mask == 17 || mask == 34 || mask == 68 || mask == 136) << mask;
  }
  const uint32_t bits[] = {1, 2, 4, 8, 16, 32, 64, 128, 3, 0, 256};
  const int32_t directions[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0};
  for (size_t i = 0; i < std::size(bits); ++i) EXPECT_EQ(BTubeCenter::TubeDirectionFromBit(bits[i]), directions[i]);
}

TEST(TubesPieces, AStraightRunBetweenTwoJunctionsGetsFivePieces) {
  RecordingTubeServer server;
  TubesNet net(0);
  net.RouteSegment(0, 0, 4, 0, nullptr, nullptr);
  net.RouteSegment(0, 0, 0, 3, nullptr, nullptr);
  net.RouteSegment(4, 0, 4, 3, nullptr, nullptr);
  net.CreateRealTubes(nullptr, 0);
  const std::map<std::pair<int32_t, int32_t>, uint16_t> expected = {
      // The run along x: three pieces with two opposite arms, two junctions holding every run.
      {{0, 0}, 0x100 | 1 | 64}, {{1, 0}, 17}, {{2, 0}, 17}, {{3, 0}, 17}, {{4, 0}, 0x100 | 16 | 64},
      // The two runs along y and their far ends.
      {{0, 1}, 68}, {{0, 2}, 68}, {{4, 1}, 68}, {{4, 2}, 68}, {{0, 3}, 0x100 | 4}, {{4, 3}, 0x100 | 4}};
  EXPECT_EQ(server.created, expected);
  EXPECT_EQ(server.codes, std::vector<int32_t>(11, -2));  // graph 1 without the headquarters
  EXPECT_EQ(server.sends, 1);
  EXPECT_EQ(server.flags, 1);
  // The junctions are no longer pending: a second call asks only for the run cells again.
  server.created.clear();
  net.CreateRealTubes(nullptr, 0);
  EXPECT_EQ(server.created.size(), 7u);
  EXPECT_EQ(server.created.count({0, 0}), 0u);
}

TEST(TubesPieces, TheHookReadsTheWordUnsignedAndBindsThePiece) {
  RecordingTubeServer server;
  TubesNet net(0);
  net.RouteSegment(0, 0, 4, 0, nullptr, nullptr);
  BTubeCenter node;
  node.state->owner = 0;
  PutOnCell(node, 4, 0);
  BTubeCenter inner;
  inner.state->owner = 0;
  PutOnCell(inner, 2, 0);
  // A node word on a ring whose adapter points +x+y has bit 15 set: negative as int16_t.
  const auto word = static_cast<uint16_t>(((128u + 1u) << 8) | 16u);
  PlaceTubeEntity(&node, static_cast<int16_t>(word), 2);
  PlaceTubeEntity(&inner, 17, -2);
  // The second SetConnections (command 7) keeps only the directions; the centre stays latched.
  EXPECT_EQ(node.Connections(), 16u | kTubeWordCentre);
  EXPECT_EQ(node.state->tubesValue, 1);
  EXPECT_EQ(node.state->tubesLink, 1);
  EXPECT_EQ(inner.Connections(), 17u);
  EXPECT_EQ(inner.state->tubesValue, 1);
  EXPECT_EQ(inner.state->tubesLink, 0);
  EXPECT_EQ(net.built->FindNode(4, 0)->tubePiece, &node);
  int bound = 0;
  for (const TubePoint& p : net.built->paths->points) bound += p.tubePiece == &inner ? 1 : 0;
  EXPECT_EQ(bound, 1);

  // A piece on a run that leaves the game is forgotten by its point; a junction piece takes its
  // node and the runs ending there with it, their pieces destroyed.
  net.RemoveBuilding(&inner);
  for (const TubePoint& p : net.built->paths->points) EXPECT_NE(p.tubePiece, &inner);
  net.built->paths->points[2].tubePiece = &inner;
  net.RemoveBuilding(&node);
  EXPECT_EQ(net.built->FindNode(4, 0), nullptr);
  EXPECT_EQ(net.built->paths, nullptr);
  EXPECT_EQ(server.destroyed, std::vector<Entity*>{&inner});
}

class TubesConnectionTest : public BuildingTest {};

TEST_F(TubesConnectionTest, ABuildingOnARunToTheHeadquartersIsConnected) {
  FlatTerrain();
  Entity* hq = Spawn("hq", 0, 100, 100);
  Entity* joined = Spawn("plant", 0, 300, 100);
  Entity* apart = Spawn("plant", 0, 300, 300);
  ASSERT_NE(hq, nullptr);
  ASSERT_NE(joined, nullptr);
  ASSERT_NE(apart, nullptr);
  TubesNet net(0);
  TubeGraph& g = net.BuiltGraph();
  TubeNode* hqNode = g.MakeNode(1, 1);
  hqNode->building = hq;
  TubeNode* joint = g.MakeNode(5, 1);
  TubeNode* joinedNode = g.MakeNode(9, 1);
  joinedNode->building = joined;
  g.MakePath(hqNode, joint, {{nullptr, 1, 1}, {nullptr, 2, 1}, {nullptr, 3, 1}, {nullptr, 4, 1}, {nullptr, 5, 1}});
  g.MakePath(joinedNode, joint, {{nullptr, 9, 1}, {nullptr, 8, 1}, {nullptr, 7, 1}, {nullptr, 6, 1}, {nullptr, 5, 1}});
  TubeNode* apartNode = g.MakeNode(9, 9);
  apartNode->building = apart;
  TubeNode* far = g.MakeNode(12, 9);
  g.MakePath(apartNode, far, {{nullptr, 9, 9}, {nullptr, 10, 9}, {nullptr, 11, 9}, {nullptr, 12, 9}});
  net.LookWhoIsWithHQ();
  EXPECT_EQ(net.hqGraphNumber, 1);
  EXPECT_EQ(g.hqNode, hqNode);
  EXPECT_EQ(hq->state->tubesLink, 1);
  EXPECT_EQ(joined->state->tubesLink, 1);
  EXPECT_EQ(apart->state->tubesLink, 0);
  EXPECT_EQ(joint->connected, 1);
  EXPECT_EQ(far->connected, 0);
  // Without the headquarters' node nothing is marked.
  g.UnlinkNode(hqNode);
  joined->state->tubesLink = 0;
  net.LookWhoIsWithHQ();
  EXPECT_EQ(joined->state->tubesLink, 0);
  EXPECT_EQ(joint->connected, 0);
}

}  // namespace
}  // namespace kvz::test
