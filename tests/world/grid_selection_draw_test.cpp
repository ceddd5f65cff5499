// The selected unit's ground overlays: the move range on the terrain or the sea by the unit's
// movement kind, the marker cleared without a selected unit, and the move arrow at the target
// under the move cursor, snapped to the unit's placement step, sized by its footprint and
// coloured by whether the way is blocked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "entities/unit_projection.h"
#include "game/game_state.h"
#include "grid_fixture.h"
#include "support/null_services.h"
#include "ui/ui_services.h"

namespace kvz::test {
namespace {

// The world starts at -65536 and a cluster is 512 units wide, so cluster 20 begins at 10240 -
// 65536 = -55296 on both axes.
constexpr int kSelectionCluster20 = 20 * 512 - 65536;
constexpr uint32_t kSelectionFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
// Three position floats (12 bytes), a 4-byte colour and two texture floats (8 bytes) make 24,
// which must stay in step with the format above and the offsets read in Vertices.
constexpr size_t kSelectionStride = 24;

// An interface whose cursor the test sets.
class CursorUi : public NullUi {
 public:
  int32_t GetCursorType() override { return cursor; }
  // 3 is the move cursor, the value with which the arrow is drawn, so tests that don't touch it
  // start with the arrow allowed.
  int32_t cursor = 3;
};

struct SelectionVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// Unpacks the raw vertex bytes recorded with a draw call. A tail shorter than one stride is
// dropped, and a call without data gives an empty list.
std::vector<SelectionVertex> Vertices(const gfx::Call& c) {
  std::vector<SelectionVertex> out;
  for (size_t at = 0; at + kSelectionStride <= c.data.size(); at += kSelectionStride) {
    out.push_back({ReadAt<float>(c.data, at), ReadAt<float>(c.data, at + 4), ReadAt<float>(c.data, at + 8),
                   ReadAt<uint32_t>(c.data, at + 12), ReadAt<float>(c.data, at + 16), ReadAt<float>(c.data, at + 20)});
  }
  return out;
}

class SelectionDrawTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land(50));
    Build();
    InstallUi(&ui_);
    GetGameState().localPlayer = 0;
  }
  // The selection, the input flags and the interface pointer outlive the fixture, so they are
  // reset before the base class takes the world down. ui_ is a member and must not stay installed
  // after the test.
  void TearDown() override {
    GameStateStruct& game = GetGameState();
    game.selectionHead = nullptr;
    game.inputFlag = game.dragFlag = game.facingDragFlag = 0;
    InstallUi(nullptr);
    GridTest::TearDown();
  }
  // A unit of a movement kind selected in the middle of the cluster, its footprint's largest
  // extent `extent`.
  Entity* Select(const char* name, int32_t movementKind, int32_t extent = 8, int32_t category = kCategoryUnit) {
    UnitTemplate* t = EntityWorld::Template(name, "UnitNashorn", category);
    t->movementKind = movementKind;
    t->footprint = std::make_unique<UnitProjection>();
    // The extent drives the arrow's size through MoveArrowSize, while movementKind picks the
    // range's shape and the snapping step.
    t->footprint->extent = extent;
    Entity* e = EntityWorld::Spawn(name, 0, kSelectionCluster20 + 256, kSelectionCluster20 + 256);
    EXPECT_NE(e, nullptr);
    GetGameState().selectionHead = e;
    // Bit 0 marks the selection as shown. Setting it again on every Select matters because
    // draw_move_range clears it for some selections.
    grid_->selection_marker = 1;
    grid_->selection_position[0] = kSelectionCluster20 + 256;
    grid_->selection_position[1] = kSelectionCluster20 + 256;
    return e;
  }
  // Collects the overlay draws by their vertex format, args[1], from both indexed draw methods.
  // The result is grouped by method rather than in call order, which is enough where a single draw
  // is expected.
  std::vector<const gfx::Call*> Draws() {
    std::vector<const gfx::Call*> out;
    for (const char* method : {"DrawIndexedPrimitive", "DrawIndexedPrimitiveVB"}) {
      for (const gfx::Call* c : Log().Find(method)) {
        if (c->args.size() > 1 && c->args[1] == kSelectionFormat) out.push_back(c);
      }
    }
    return out;
  }

  CursorUi ui_;
};

// The half side is 50.5 steps for kinds 0, 1 and 4 (50.5 x 3 = 151.5) and 32.5 steps for the sea
// kinds 5 and 6 (32.5 x 9 = 292.5). Kinds 7 and -1 have no range.
TEST(MoveRangeLayoutTest, TheMovementKindsTable) {
  const struct {
    int32_t kind;
    bool shown;
    float step, half, first, last;
    bool sea;
  } cases[] = {{0, true, 6.0f, 303.0f, 1 / 128.0f, 101 / 128.0f, false},
               {1, true, 3.0f, 151.5f, 1 / 128.0f, 101 / 128.0f, false},
               {4, true, 3.0f, 151.5f, 1 / 128.0f, 101 / 128.0f, false},
               {5, true, 9.0f, 292.5f, 19 / 128.0f, 83 / 128.0f, true},
               {6, true, 9.0f, 292.5f, 19 / 128.0f, 83 / 128.0f, true},
               {7, false, 0, 0, 0, 0, false},
               {-1, false, 0, 0, 0, 0, false}};
  for (const auto& c : cases) {
    MoveRangeShape s;
    ASSERT_EQ(MoveRangeLayout(c.kind, s), c.shown) << c.kind;
    // For a kind without a range only the return value counts; the shape's contents are not
    // checked.
    if (!c.shown) continue;
    EXPECT_FLOAT_EQ(s.step, c.step);
    EXPECT_FLOAT_EQ(s.halfSide, c.half);
    EXPECT_FLOAT_EQ(s.first, c.first);
    EXPECT_FLOAT_EQ(s.last, c.last);
    EXPECT_EQ(s.onSea, c.sea);
  }
}

// An extent of 5 doubles to 10 and is raised to 16, and 40 doubles to 80 and is cut to 64. Extents
// 8 and 32 land exactly on the limits.
TEST(MoveArrowSizeTest, TwiceTheLargestExtentWithinSixteenToSixtyFour) {
  const struct {
    int32_t extent, size;
  } cases[] = {{5, 16}, {1, 16}, {8, 16}, {9, 18}, {20, 40}, {32, 64}, {40, 64}};
  for (const auto& c : cases) EXPECT_EQ(MoveArrowSize(c.extent), c.size) << c.extent;
}

TEST_F(SelectionDrawTest, ATanksRangeLiesOnTheTerrain) {
  Select("tank", 1);
  ClearLog();
  grid_->draw_move_range();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<SelectionVertex> v = Vertices(*draws[0]);
  // Centre 256 into the cluster, h = 151.5: x from 96 to 416 into it, 20 quads a row.
  ASSERT_EQ(v.size(), 21u * 21u);
  // The range runs from 256 - 1.5 - 151.5 = 103 to 406, widened outwards to the 16-unit lattice:
  // 96 and 416, which gives 320 / 16 = 20 quads.
  EXPECT_FLOAT_EQ(v.front().x, static_cast<float>(kSelectionCluster20 + 96));
  EXPECT_FLOAT_EQ(v.back().x, static_cast<float>(kSelectionCluster20 + 416));
  EXPECT_EQ(draws[0]->indices.size(), 20u * 20u * 6u);
  for (const SelectionVertex& p : v) EXPECT_FLOAT_EQ(p.y, 50.0f);
  // u = 1/128 + (x - (256 - 1.5 - 151.5)) x (100/128) / 303 at the first column.
  EXPECT_NEAR(v.front().u, 1 / 128.0f + (96.0f - 103.0f) * (100 / 128.0f) / 303.0f, 1e-5f);
  EXPECT_EQ(grid_->selection_marker & 1u, 1u);
}

TEST_F(SelectionDrawTest, AShipsRangeRidesTheWaves) {
  Select("ship", 5);
  ClearLog();
  grid_->draw_move_range();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  for (const SelectionVertex& p : Vertices(*draws[0])) {
    // The tolerance of 10 around the sea level of 40 still admits the land's height of 50, so this
    // check is what rules out a range lying on the terrain.
    EXPECT_NE(p.y, 50.0f);
    EXPECT_NEAR(p.y, 40.0f, 10.0f);
  }
}

TEST_F(SelectionDrawTest, NoRangeForABuildingOrAnUnknownMovementKind) {
  Select("depot", 1, 8, kCategoryBuilding);
  ClearLog();
  grid_->draw_move_range();
  EXPECT_TRUE(Draws().empty());
  // A building loses its marker, whereas the unknown movement kind below draws nothing but keeps
  // it.
  EXPECT_EQ(grid_->selection_marker & 1u, 0u);

  Select("walker", 7);
  ClearLog();
  grid_->draw_move_range();
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(grid_->selection_marker & 1u, 1u);

  GetGameState().selectionHead = nullptr;
  grid_->draw_move_range();
  EXPECT_EQ(grid_->selection_marker & 1u, 0u);
}

// For the ship, with a step of 9, -54995 / 9 truncates to -6110, giving -54990, and -55091 / 9
// truncates to -6121, giving -55089. The plane snaps by 6 and the tank by 3.
TEST_F(SelectionDrawTest, TheArrowSnapsToThePlacementStepAndShowsTheWayBlockedOrFree) {
  const struct {
    const char* name;
    int32_t kind;
    int32_t extent;
    bool blocked;
    float x, z;  // world units; the division truncates, towards the origin
    float size;
    uint32_t colour;
  } cases[] = {{"ship", 5, 40, false, -54990.0f, -55089.0f, 64.0f, 0xFF00FF00u},
               {"plane", 0, 5, true, -54990.0f, -55086.0f, 16.0f, 0xFFFF0000u},
               {"tank", 1, 12, false, -54993.0f, -55089.0f, 24.0f, 0xFF00FF00u}};
  // The target is at (-54995, -55091).
  for (const auto& c : cases) {
    Select(c.name, c.kind, c.extent);
    // Bit 1 says the way is blocked and turns the arrow from green to red; bit 0 stays set in both
    // cases.
    grid_->selection_marker = c.blocked ? 3u : 1u;
    // Facing 2 points the arrow along its texture: no turn.
    grid_->target_marker = 3u | 2u << 2;
    grid_->target_position[0] = kSelectionCluster20 + 301;
    grid_->target_position[1] = kSelectionCluster20 + 205;
    ClearLog();
    grid_->draw_move_arrow();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << c.name;
    const std::vector<SelectionVertex> v = Vertices(*draws[0]);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].colour, c.colour) << c.name;
    // The decal's texture places its centre: u = (x - centre + size / 2) / size.
    const float centreX = v[0].x + c.size / 2.0f - v[0].u * c.size;
    // The texture's v runs against z, hence 1 - v. One vertex is enough, since the mapping is
    // linear and gives the same centre from each.
    const float centreZ = v[0].z + c.size / 2.0f - (1.0f - v[0].v) * c.size;
    // Floats near -55000 are about 0.004 apart, so the recovered centre can't be compared exactly.
    EXPECT_NEAR(centreX, c.x, 1e-2f) << c.name;
    EXPECT_NEAR(centreZ, c.z, 1e-2f) << c.name;
  }
}

TEST_F(SelectionDrawTest, TheArrowWaitsForTheMoveCursorAndIdleInput) {
  Select("tank", 1);
  grid_->target_marker = 3u;
  grid_->target_position[0] = kSelectionCluster20 + 300;
  grid_->target_position[1] = kSelectionCluster20 + 200;
  // Proves that the starting state shows the arrow, so each case below, which spoils one
  // condition, is hidden for that reason alone.
  ASSERT_TRUE(grid_->move_arrow_shown());
  GameStateStruct& game = GetGameState();
  const struct {
    const char* what;
    uint32_t marker;
    int32_t cursor;
    uint8_t key, drag, facing;
  } cases[] = {{"no move target", 1u, 3, 0, 0, 0},  {"no preview", 2u, 3, 0, 0, 0},
               {"another cursor", 3u, 0, 0, 0, 0},  {"a key held", 3u, 3, 1, 0, 0},
               {"a drag", 3u, 3, 0, 1, 0},          {"a facing turned", 3u, 3, 0, 0, 1}};
  for (const auto& c : cases) {
    // All five inputs are written on every pass, so no case inherits a setting from the one
    // before. Marker 1 lacks bit 1 and marker 2 lacks bit 0; the arrow needs both.
    grid_->target_marker = c.marker;
    ui_.cursor = c.cursor;
    game.inputFlag = c.key;
    game.dragFlag = c.drag;
    game.facingDragFlag = c.facing;
    ClearLog();
    grid_->draw_move_arrow();
    EXPECT_TRUE(Draws().empty()) << c.what;
  }
}

}  // namespace
}  // namespace kvz::test
