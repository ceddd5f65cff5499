// The planning overlays of the world grid: the building site under the pointer (its cells, their
// colours, the texture by the energy net's reach, the preview and the note when the player
// cannot pay), whether a player can pay for a building, and the price of a planned tube route.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "datakit/model_writer.h"
#include "economy/economy_services.h"
#include "grid_fixture.h"
#include "render/const_anim.h"
#include "support/null_services.h"
#include "ui/screens/game_renderer.h"
#include "ui/ui_services.h"

namespace kvz::test {
namespace {

// World coordinate of the low edge of cluster 20, the same number for x and z: clusters are 512
// units wide and the world starts at -65536, so 10240 - 65536 = -55296.
constexpr int kOverlayCluster20 = 20 * 512 - 65536;
// Picks the overlay's squares out of the recorded calls. A vertex of this format takes 24 bytes:
// position at 0, colour at 12, texture coordinates at 16; Draw() reads at these offsets.
constexpr uint32_t kOverlayFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;

// An economy whose energy net reaches where the test says and whose route the test lays out.
class PlanningEconomy : public NullEconomy {
 public:
  bool IsWithinRailLength(int, int32_t, int32_t) override { return inReach; }
  // A player other than the planner gets null, which is how a test leaves the local player without
  // a plan.
  const TubeRoutePlan* GetTubeRoutePlan(int player) override { return player == planner ? &plan : nullptr; }
  float RateTubeSegment(int, int32_t, int32_t, int32_t, int32_t) override { return rate; }

  // Links the segments into the plan, drawn in the given state (by default with a previewed end).
  void Route(std::vector<DrawnTubeSegment> s, int32_t drawing = kTubePreviewed) {
    // The vector is moved into the member before linking, because the links and plan.first point
    // at its elements. They hold until the next Route() replaces the segments.
    segments = std::move(s);
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty route. The last
    // segment keeps the null next that the caller gave it.
    for (size_t i = 0; i + 1 < segments.size(); ++i) segments[i].next = &segments[i + 1];
    plan.drawing = drawing;
    plan.first = segments.empty() ? nullptr : &segments[0];
  }

  bool inReach = true;
  int planner = 0;
  float rate = 1.0f;
  TubeRoutePlan plan;
  std::vector<DrawnTubeSegment> segments;
};

// An interface that says where the pointer is and counts who asks.
class PointerUi : public NullUi {
 public:
  void GetPointerPos(int32_t& x, int32_t& y) override {
    // Tests take a rise of this count as the sign that a note was placed at the pointer; they
    // don't look at the text itself.
    ++asked;
    x = 100;
    y = 80;
  }
  int32_t GetCursorHeight() override { return 32; }
  int32_t GetCursorType() override { return cursor; }
  int asked = 0;
  int32_t cursor = 3;  // the world cursor
};

// A renderer that keeps the terrain lines it is asked for.
class LineRenderer : public GameScreens {
 public:
  struct Line {
    float x0, z0, x1, z1;
    uint32_t colour0, colour1;
  };
  void DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) override {
    lines.push_back({x0, z0, x1, z1, colour0, colour1});
  }
  std::vector<Line> lines;
};

// Starts each test from a site where everything is in order: flat ground of the local player's
// isle, the pointer on it, the energy net in reach and a stock that just covers the cost. A test
// then changes the condition it is about.
class OverlayTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), {datakit::CheckTexture("data\\layout", "construction", 0, 255, 0),
                                                      datakit::CheckTexture("data\\layout", "construction_ne", 255, 0, 0)}));
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land(50));
    Build();
    InstallEconomy(&economy_);
    InstallUi(&ui_);
    depot_ = EntityWorld::Template("depot", "BHeavyWeaponFactory", kCategoryBuilding);
    depot_->buildCost.water = 10;
    depot_->buildCost.energy = 20;
    depot_->buildCost.steel = 30;
    depot_->buildCost.highSteel = 40;
    GameStateStruct& game = GetGameState();
    game.localPlayer = 0;
    // Equal to the depot's cost set above. Stock() writes to the local player's record, so
    // localPlayer has to be set first.
    Stock(10, 20, 30, 40);
    game.placementMode = 1;
    game.placementTemplate = depot_;
    // 40 x 20 world units don't fill whole 16-unit cells: 2.5 x 1.25 cells round up to a site of 3
    // x 2.
    game.placementWidth = 40;
    game.placementDepth = 20;
    game.placementFacing = 0;
    game.pointerOnTerrain = true;
    game.pickPosition[0] = static_cast<float>(kOverlayCluster20 + 200);
    game.pickPosition[1] = 50.0f;
    // In grid points this is (-54996 + 65536) / 8 = 1317.5. A cell spans two grid points, so its
    // corner is the even point below, 1316.
    game.pickPosition[2] = static_cast<float>(kOverlayCluster20 + 300);
  }
  // The services are members of this fixture and installed by address, so they are taken out
  // before it is destroyed. Mission animations, loaded by the preview test, are released before
  // the base class tears down the grid and the renderer.
  void TearDown() override {
    InstallEconomy(nullptr);
    InstallUi(nullptr);
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }
  static void Stock(float water, float energy, float steel, float highSteel) {
    // Sets just the four resources that the depot costs; iron keeps its value.
    float* s = GetGameState().LocalPlayer()->stocks;
    s[kResourceWater] = water;
    s[kResourceEnergy] = energy;
    s[kResourceSteel] = steel;
    s[kResourceHighSteel] = highSteel;
  }
  // The site's squares: each the four corners it was drawn with.
  struct Square {
    float x0, x1, z0, z1;
    uint32_t colour;
  };
  // Runs one drawing pass and rebuilds its squares from the recorded calls. Clearing the log first
  // keeps the squares of an earlier pass out, so a test can call this repeatedly.
  std::vector<Square> Draw(void (Grid::*pass)() = &Grid::draw_placement_overlay) {
    ClearLog();
    (grid_.get()->*pass)();
    std::vector<Square> out;
    for (const gfx::Call* c : Log().Find("DrawPrimitive")) {
      // A pass may draw other things too; what isn't a triangle fan in the overlay's format is
      // skipped.
      if (c->args[0] != gfx::kPtTriangleFan || c->args[1] != kOverlayFormat) continue;
      EXPECT_EQ(c->args[2], 4u);
      const auto& d = c->data;
      // Relies on the corner order of the fan: vertex 1 (byte 24) gives the far x and vertex 2
      // (byte 48) the far z, both measured against vertex 0. The colour is taken from vertex 0
      // alone.
      out.push_back({ReadAt<float>(d, 0), ReadAt<float>(d, 24), ReadAt<float>(d, 8), ReadAt<float>(d, 48 + 8),
                     ReadAt<uint32_t>(d, 12)});
    }
    return out;
  }

  PlanningEconomy economy_;
  PointerUi ui_;
  UnitTemplate* depot_ = nullptr;
};

TEST_F(OverlayTest, ABuildingCoversWholeCellsAndTurnsWithItsFacing) {
  // The pointer's cell corner: (x + 65536) / 8 = 1305 rounded down to 1304, back to world units.
  const float x0 = 1304.0f * 8.0f - 65536.0f, z0 = 1316.0f * 8.0f - 65536.0f;
  struct Case {
    uint8_t facing;
    int columns, rows;
  };
  // Facings 2 and 6 are quarter turns and swap width and depth, so 3 x 2 cells become 2 x 3;
  // facing 4 is a half turn and keeps 3 x 2.
  for (const Case& c : {Case{0, 3, 2}, Case{2, 2, 3}, Case{4, 3, 2}, Case{6, 2, 3}}) {
    GetGameState().placementFacing = c.facing;
    const std::vector<Square> squares = Draw();
    // The facing is a uint8_t, which would be printed as a character without the cast.
    ASSERT_EQ(squares.size(), static_cast<size_t>(c.columns * c.rows)) << int(c.facing);
    // Each square a unit inside its cell; the site starts at the corner.
    for (size_t i = 0; i < squares.size(); ++i) {
      // Squares are expected row by row with x inner. With 3 columns, square 4 is column 1, row 1,
      // and spans x0 + 17 to x0 + 31.
      const int column = static_cast<int>(i) % c.columns, row = static_cast<int>(i) / c.columns;
      EXPECT_FLOAT_EQ(squares[i].x0, x0 + 16.0f * column + 1.0f);
      EXPECT_FLOAT_EQ(squares[i].x1, x0 + 16.0f * column + 15.0f);
      EXPECT_FLOAT_EQ(squares[i].z0, z0 + 16.0f * row + 1.0f);
      EXPECT_FLOAT_EQ(squares[i].z1, z0 + 16.0f * row + 15.0f);
      EXPECT_EQ(squares[i].colour, 0x4000FF00u);  // flat ground of the player's own isle
    }
  }
}

TEST_F(OverlayTest, CellsOfAnotherIsleAreRed) {
  // The ground still belongs to player 0's isle; only the player who places the building changes.
  // All six squares are still drawn, in red.
  GetGameState().localPlayer = 1;
  const std::vector<Square> squares = Draw();
  ASSERT_EQ(squares.size(), 6u);
  for (const Square& s : squares) EXPECT_EQ(s.colour, 0x40FF0000u);
}

TEST_F(OverlayTest, TheTextureTellsWhetherTheEnergyNetReaches) {
  Draw();
  EXPECT_EQ(Cr().boundTexture[0], grid_->construction_texture);
  economy_.inReach = false;
  Draw();
  EXPECT_EQ(Cr().boundTexture[0], grid_->construction_ne_texture);
  // Without this the two checks above would also pass if both textures had the same handle.
  EXPECT_NE(grid_->construction_texture, grid_->construction_ne_texture);
}

TEST_F(OverlayTest, NothingShowsWhileNoBuildingIsPlaced) {
  GetGameState().placementMode = 0;
  EXPECT_TRUE(Draw().empty());
  // Placing is switched on again so that the pointer off the terrain is the sole reason for the
  // second empty result.
  GetGameState().placementMode = 1;
  GetGameState().pointerOnTerrain = false;
  EXPECT_TRUE(Draw().empty());
}

TEST_F(OverlayTest, ExactlyTheCostIsAffordable) {
  EXPECT_TRUE(CanAffordBuilding(depot_));
  // Each row is a tenth short of one resource and exact in the others, so every resource must be
  // checked on its own, and a stock of 9.9 must not be rounded up to a cost of 10.
  const struct {
    float water, energy, steel, highSteel;
  } short_of[] = {{9.9f, 20, 30, 40}, {10, 19.9f, 30, 40}, {10, 20, 29.9f, 40}, {10, 20, 30, 39.9f}};
  for (const auto& s : short_of) {
    Stock(s.water, s.energy, s.steel, s.highSteel);
    EXPECT_FALSE(CanAffordBuilding(depot_)) << s.water << " " << s.energy << " " << s.steel << " " << s.highSteel;
  }
  // Iron and aldinium are not asked for.
  Stock(10, 20, 30, 40);
  GetGameState().LocalPlayer()->stocks[kResourceIron] = 0.0f;
  EXPECT_TRUE(CanAffordBuilding(depot_));
  // A missing template counts as not affordable.
  EXPECT_FALSE(CanAffordBuilding(nullptr));
}

TEST_F(OverlayTest, APlayerWhoCannotPaySeesANoteAtThePointer) {
  Draw();
  EXPECT_EQ(ui_.asked, 0);
  // One steel short of the 30 needed.
  Stock(10, 20, 29, 40);
  Draw();
  EXPECT_EQ(ui_.asked, 1);
}

TEST_F(OverlayTest, TheBuildingShowsOnAnAllowedSite) {
  const datakit::SampleModel model = datakit::BuildingModel("data\\buildings\\depot");
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), model.files));
  // The preview needs a state animation in the template. The other tests add none and get the
  // squares alone.
  depot_->stateAnimations.push_back(ConstAnim::get_mission(model.folder.c_str(), model.aniName.c_str()));
  ASSERT_NE(depot_->stateAnimations[0], nullptr);
  // The eye is 100 units straight above the pointer's spot, well within the fog end of 2000 set
  // below.
  Cr().eye = Vector3(static_cast<float>(kOverlayCluster20 + 200), 150.0f, static_cast<float>(kOverlayCluster20 + 300));
  crInitFogTable(1.0f);
  crSetFogEnd(2000.0f);
  // Empties the queue so that batches counted afterwards come from this Draw().
  crResetSortedBatches();
  Draw();
  EXPECT_GT(Cr().sortedBatches.size(), 0u);
}

// ---------------------------------------------------------------- tube route

TEST_F(OverlayTest, TheRoutePriceCountsBuildableAndBlockedSegments) {
  struct Case {
    const char* what;
    std::vector<DrawnTubeSegment> route;
    int32_t drawing;
    float rate;
    bool shown;
    int32_t energy, steel;
  };
  const std::vector<DrawnTubeSegment> tenCells = {{0, 0, 10, 0, 0, nullptr}};
  // The numbers follow from 32 energy and 1.6 steel per cell of length, times the rate. The
  // diagonal of 10 cells counts as 14: 448 energy and 22.4 steel, cut to 22. Blocked 10 plus
  // buildable 5 make 15 cells: 480 and 24. At rate 0.25, 20 cells cost 160 and 8 instead of 640
  // and 32. Hidden segments and those in state 2 add nothing.
  const Case cases[] = {
      {"ten straight cells", {{0, 0, 10, 0, 0, nullptr}, {10, 0, 30, 0, kTubeSegmentHidden, nullptr}}, kTubePreviewed, 1.0f, true, 320, 16},
      {"a diagonal counts 1.4", {{0, 0, 10, 10, 0, nullptr}, {10, 10, 10, 40, 2, nullptr}}, kTubePreviewed, 1.0f, true, 448, 22},
      {"blocked segments still count", {{0, 0, 0, 10, 1, nullptr}, {0, 10, 5, 10, 0, nullptr}}, kTubePreviewed, 1.0f, true, 480, 24},
      {"the net's share is not paid", {{0, 0, 10, 0, 0, nullptr}, {10, 0, 20, 0, 0, nullptr}}, kTubePreviewed, 0.25f, true, 160, 8},
      {"one previewed segment", tenCells, kTubePreviewed, 1.0f, true, 320, 16},
      {"a route being laid shows nothing", tenCells, kTubeLaying, 1.0f, false, 0, 0},
      {"no drawing shows nothing", tenCells, kTubeNotDrawing, 1.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    economy_.Route(c.route, c.drawing);
    economy_.rate = c.rate;
    // Starting from -1 shows that both outputs are written as 0 even when the function returns
    // false.
    int32_t energy = -1, steel = -1;
    EXPECT_EQ(grid_->tube_route_cost(energy, steel), c.shown) << c.what;
    EXPECT_EQ(energy, c.energy) << c.what;
    EXPECT_EQ(steel, c.steel) << c.what;
  }
  // Another player's plan is not the local player's.
  economy_.Route({{0, 0, 10, 0, 0, nullptr}, {10, 0, 20, 0, 0, nullptr}});
  // The plan itself would be priced, but the local player is still 0 and gets none from the
  // economy.
  economy_.planner = 1;
  int32_t energy = 0, steel = 0;
  EXPECT_FALSE(grid_->tube_route_cost(energy, steel));
}

TEST_F(OverlayTest, ThePointerCellIsMarkedOnlyWhileItsOverlayTheRangeAndTheWorldCursorShow) {
  GameStateStruct& game = GetGameState();
  game.placementMode = 0;
  // The cell corner under the pointer, as the building site's.
  const float x0 = 1304.0f * 8.0f - 65536.0f, z0 = 1316.0f * 8.0f - 65536.0f;
  struct Case {
    const char* name;
    uint8_t overlay;
    uint32_t range;
    int32_t cursor;
    bool help, hoverDelay, onTerrain;
    bool drawn;
  };
  // Every row after the first breaks one condition and leaves the others met, so each is shown to
  // be enough to hide the mark.
  const Case cases[] = {
      {"everything on", 1, 1, 3, false, false, true, true},
      {"overlay off", 0, 1, 3, false, false, true, false},
      {"no range shown", 1, 0, 3, false, false, true, false},
      {"another cursor", 1, 1, 4, false, false, true, false},
      {"help mode", 1, 1, 3, true, false, true, false},
      {"hover delay", 1, 1, 3, false, true, true, false},
      {"pointer off the ground", 1, 1, 3, false, false, false, false},
  };
  for (const Case& c : cases) {
    grid_->pointer_cell_overlay = c.overlay;
    grid_->selection_marker = c.range;
    ui_.cursor = c.cursor;
    game.helpMode = c.help;
    game.hoverDelayArmed = c.hoverDelay ? 1 : 0;
    game.pointerOnTerrain = c.onTerrain;
    const std::vector<Square> squares = Draw(&Grid::draw_cursor_cell);
    if (!c.drawn) {
      EXPECT_TRUE(squares.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(squares.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(squares[0].x0, x0 + 1.0f);
    EXPECT_FLOAT_EQ(squares[0].x1, x0 + 15.0f);
    EXPECT_FLOAT_EQ(squares[0].z0, z0 + 1.0f);
    EXPECT_FLOAT_EQ(squares[0].z1, z0 + 15.0f);
    EXPECT_EQ(squares[0].colour, 0x60FFFFFFu);
    // The mark is plain colour: no texture may remain bound from an earlier pass.
    EXPECT_EQ(Cr().boundTexture[0], -1);
  }
  // The game state is global and this fixture's SetUp doesn't set these two flags, so they are put
  // back for the tests that follow.
  game.helpMode = false;
  game.hoverDelayArmed = 0;
}

TEST_F(OverlayTest, ThePriceIsShownBesideThePointerOnlyForARoute) {
  // A route being laid has no price to show, so the pointer isn't asked; the previewed one below
  // asks once.
  economy_.Route({{0, 0, 10, 0, 0, nullptr}}, kTubeLaying);
  grid_->draw_tube_cost();
  EXPECT_EQ(ui_.asked, 0);
  economy_.Route({{0, 0, 10, 0, 0, nullptr}});
  grid_->draw_tube_cost();
  EXPECT_EQ(ui_.asked, 1);
}

}  // namespace
}  // namespace kvz::test

namespace kvz::test {
namespace {

TEST_F(OverlayTest, TheRouteIsDrawnFromCellCentreToCellCentreGreenOrRed) {
  LineRenderer renderer;
  InstallScreenService(&renderer);
  // One segment of each kind: buildable and blocked give a line, hidden and the unknown state 7
  // give none, which leaves two lines.
  economy_.Route({{0, 0, 10, 0, kTubeSegmentBuildable, nullptr},
                  {10, 0, 10, 5, kTubeSegmentHidden, nullptr},
                  {10, 5, 12, 7, kTubeSegmentBlocked, nullptr},
                  {12, 7, 12, 9, 7, nullptr}});
  grid_->draw_tube_route();
  // Stops the test here if a line is missing, since lines[0] and lines[1] are read next.
  ASSERT_EQ(renderer.lines.size(), 2u);
  // Cell (0, 0) is grid point (0, 0): world -65536, its centre 8 further.
  const LineRenderer::Line& a = renderer.lines[0];
  EXPECT_FLOAT_EQ(a.x0, -65528.0f);
  EXPECT_FLOAT_EQ(a.z0, -65528.0f);
  EXPECT_FLOAT_EQ(a.x1, -65528.0f + 160.0f);
  EXPECT_FLOAT_EQ(a.z1, -65528.0f);
  EXPECT_EQ(a.colour0, 0x00FF00u);
  EXPECT_EQ(a.colour1, 0x00FF00u);
  const LineRenderer::Line& b = renderer.lines[1];
  EXPECT_FLOAT_EQ(b.x0, -65528.0f + 160.0f);
  // Row 7 is 7 * 16 = 112 units past the centre of row 0.
  EXPECT_FLOAT_EQ(b.z1, -65528.0f + 112.0f);
  EXPECT_EQ(b.colour0, 0xFF0000u);
  EXPECT_EQ(b.colour1, 0xFF0000u);

  // A route being laid shows no line.
  renderer.lines.clear();
  economy_.Route({{0, 0, 10, 0, kTubeSegmentBuildable, nullptr}}, kTubeLaying);
  grid_->draw_tube_route();
  EXPECT_TRUE(renderer.lines.empty());
  // The renderer is a local of this test, so it must be taken out before it goes out of scope.
  InstallScreenService(nullptr);
}

}  // namespace
}  // namespace kvz::test
