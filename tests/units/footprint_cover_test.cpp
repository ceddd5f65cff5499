// The obstacle pass that lays a footprint mask around every blocked cell of a grid: the row-wise
// spread gives each cell (cell by cell, or row by row into fit bytes that lie in rows) what
// ANDing the mask's entries one by one around each blocked cell gives, for the masks the
// movement kinds build and for arbitrary ones, on the grids of every size the kinds use, with
// windows and at the grid's edges; the table of blocking terrain bytes and a row's blocking cells
// read from it as bits; and the clearing of a buffer set that every fill starts from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "game/move_buffers.h"
#include "units/move_fill.h"

namespace kvz {
namespace {

// The pass as its rule says it: for each blocked cell of the window, each entry of the mask's
// box ANDed into the cell it falls on.
std::vector<uint8_t> EntryByEntry(const uint8_t* mask, int side, int first, int last,
                                  const std::vector<uint8_t>& blocked, std::vector<uint8_t> fit) {
  const FootprintMaskBox box = BoxOfFootprintMask(mask);
  if (box.last < 0) return fit;
  for (int i = first; i <= last; ++i) {
    for (int j = first; j <= last; ++j) {
      if (!blocked[static_cast<size_t>(i * side + j)]) continue;
      for (int r = box.first; r <= box.last; ++r) {
        for (int c = box.first; c <= box.last; ++c) {
          const int ti = i + r - kFootprintMaskCentre, tj = j + c - kFootprintMaskCentre;
          if (ti < 0 || tj < 0 || ti >= side || tj >= side) continue;
          fit[static_cast<size_t>(ti * side + tj)] &= mask[r * kFootprintMaskSide + c];
        }
      }
    }
  }
  return fit;
}

struct GridCase {
  int side;
  int first;
  int last;
  double density;  // share of blocked cells
};

void ExpectSameAsEntryByEntry(const uint8_t* mask, const GridCase& g, uint32_t seed, const char* what) {
  std::mt19937 random(seed);
  std::bernoulli_distribution blocks(g.density);
  std::vector<uint8_t> blocked(static_cast<size_t>(g.side * g.side));
  for (uint8_t& b : blocked) b = blocks(random) ? 1 : 0;
  // A start with a few cells already narrowed, as a second pass over a grid finds it.
  std::vector<uint8_t> start(blocked.size(), kAllAxes);
  for (size_t k = 0; k < start.size(); k += 37) start[k] = static_cast<uint8_t>(k % 16);
  const std::vector<uint8_t> expected = EntryByEntry(mask, g.side, g.first, g.last, blocked, start);
  std::vector<uint8_t> fit = start;
  std::vector<int> calls(start.size(), 0);
  ApplyFootprintMask(
      mask, g.side, g.first, g.last, [&](int i, int j) { return blocked[static_cast<size_t>(i * g.side + j)] != 0; },
      [&](int i, int j, uint8_t axes) {
        fit[static_cast<size_t>(i * g.side + j)] &= axes;
        ++calls[static_cast<size_t>(i * g.side + j)];
      });
  // At most five wrong cells of a result are reported.
  auto compare = [&](const std::vector<uint8_t>& got, const char* how) {
    int wrong = 0;
    for (size_t k = 0; k < got.size() && wrong < 5; ++k) {
      if (got[k] == expected[k]) continue;
      ++wrong;
      ADD_FAILURE() << what << how << ", side " << g.side << " window " << g.first << ".." << g.last << " density "
                    << g.density << ": cell (" << k / static_cast<size_t>(g.side) << ", "
                    << k % static_cast<size_t>(g.side) << ") " << int{got[k]} << " instead of " << int{expected[k]};
    }
  };
  compare(fit, "");
  for (size_t k = 0; k < calls.size(); ++k) EXPECT_LE(calls[k], 1) << "a cell is narrowed once";
  // The pass over fit bytes that lie row by row gives the same.
  std::vector<uint8_t> rows = start;
  AndFootprintMaskIntoRows(
      mask, g.side, g.first, g.last, [&](int i, int j) { return blocked[static_cast<size_t>(i * g.side + j)] != 0; },
      [&](int i) { return &rows[static_cast<size_t>(i * g.side)]; });
  compare(rows, " by rows");
}

const GridCase kGrids[] = {
    {kMoveGridSide, 0, kMoveGridSide - 1, 0.3},  {kMoveGridSide, 0, kMoveGridSide - 1, 0.02},
    {kMoveGridSide, 0, kMoveGridSide - 1, 0.9},  {kMoveGridSide, 23, 76, 0.3},
    {ExitGrid::kSize, 0, ExitGrid::kSize - 1, 0.2}, {31, 0, 30, 0.25}, {31, 0, 30, 1.0}, {31, 0, 30, 0.0},
};

TEST(FootprintCover, TheMasksOfTheKindsGiveWhatEntryByEntryGives) {
  struct Body {
    int32_t length, width, grow, pitch;
  };
  // Tanks, soldiers, a big ship, exit masks (grown by one), the air pitch and a body larger than
  // the mask holds.
  for (const Body b : {Body{20, 10, 0, 3}, Body{3, 3, 0, 3}, Body{60, 30, 0, 9}, Body{20, 10, 1, 3},
                       Body{18, 18, 0, 6}, Body{200, 120, 0, 3}, Body{1, 1, 0, 3}}) {
    uint8_t mask[kFootprintMaskBytes];
    BuildFootprintMask(mask, b.length, b.width, b.grow, b.pitch);
    uint32_t seed = 11;
    for (const GridCase& g : kGrids) ExpectSameAsEntryByEntry(mask, g, seed++, "a kind's mask");
  }
}

TEST(FootprintCover, ArbitraryMasksGiveWhatEntryByEntryGives) {
  std::mt19937 random(5);
  for (int n = 0; n < 12; ++n) {
    uint8_t mask[kFootprintMaskBytes];
    std::fill(std::begin(mask), std::end(mask), kAllAxes);
    // Entries of any value, high bits too, in a box of any size, holes inside it included.
    std::uniform_int_distribution<int> edge(0, kFootprintMaskSide - 1);
    int a = edge(random), b = edge(random);
    if (a > b) std::swap(a, b);
    for (int r = a; r <= b; ++r) {
      for (int c = a; c <= b; ++c) {
        if (random() % 3 != 0) mask[r * kFootprintMaskSide + c] = static_cast<uint8_t>(random() & 0xFF);
      }
    }
    uint32_t seed = 100 + static_cast<uint32_t>(n) * 10;
    for (const GridCase& g : kGrids) ExpectSameAsEntryByEntry(mask, g, seed++, "an arbitrary mask");
  }
  // A mask of all axes narrows nothing and calls nothing.
  uint8_t open[kFootprintMaskBytes];
  std::fill(std::begin(open), std::end(open), kAllAxes);
  int calls = 0;
  ApplyFootprintMask(open, kMoveGridSide, 0, kMoveGridSide - 1, [](int, int) { return true; },
                     [&](int, int, uint8_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// The obstacle passes' table of blocking terrain bytes answers for every kind (those without
// costs too) and every byte what the cost table says.
TEST(BlockingTerrainTest, EveryByteOfEveryKindBlocksAsItsCostSays) {
  int blocking = 0;
  for (int kind = -1; kind <= kMovementKindCount + 1; ++kind) {
    const BlockingTerrain blocks(kind);
    for (int t = 0; t < 256; ++t) {
      const auto terrain = static_cast<uint8_t>(t);
      const bool expected = MovementCostBlocks(MovementCostOfCell(kind, terrain));
      EXPECT_EQ(blocks(terrain), expected) << "kind " << kind << " byte " << t;
      blocking += expected ? 1 : 0;
    }
  }
  EXPECT_GT(blocking, 0);
}

// A row's blocking cells as bits (the obstacle passes' whole rows at a time, 32 bytes at a time
// where the fills run their AVX2 build; KVZ_MOVE_FILL_SSE=1 tests the other way) hold for each
// cell of [first, last] what the table answers for its byte and nothing outside, for every kind
// (the program's table of the kind is its own table) over rows of random bytes and windows
// reaching both ends of a row of the largest grid.
TEST(BlockingTerrainTest, ARowsBitsAreItsBytesAnswers) {
  std::mt19937 random(58);
  const int windows[][2] = {{0, 100}, {0, 127}, {23, 76}, {0, 0}, {63, 64}, {64, 127}, {5, 63}, {1, 30}, {40, 39}};
  int blocked = 0;
  for (int kind = -1; kind <= kMovementKindCount + 1; ++kind) {
    const BlockingTerrain& blocks = BlockingTerrain::OfKind(kind);
    const BlockingTerrain own(kind);
    for (int t = 0; t < 256; ++t) ASSERT_EQ(blocks(static_cast<uint8_t>(t)), own(static_cast<uint8_t>(t))) << kind;
    for (int round = 0; round < 20; ++round) {
      uint8_t bytes[128];
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(round % 2 == 0 ? random() : random() % 16);
      for (const auto& w : windows) {
        uint64_t words[2] = {~uint64_t{0}, ~uint64_t{0}};
        blocks.BlockedBits(bytes, w[0], w[1], words);
        for (int j = 0; j < 128; ++j) {
          const bool bit = ((words[j >> 6] >> (j & 63)) & 1u) != 0;
          const bool expected = j >= w[0] && j <= w[1] && blocks(bytes[j]);
          ASSERT_EQ(bit, expected) << "kind " << kind << " cell " << j << " window " << w[0] << ".." << w[1];
          blocked += expected ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(blocked, 1000);
}

// Whatever an earlier fill left in a buffer set, the clearing leaves no cell reached or queued,
// no terrain or obstacle in any cell (the terrain bytes lie apart from the cells), every axis
// free and the footprint mask empty.
TEST(MoveBufferClearTest, ClearingLeavesNoTraceOfAnEarlierFill) {
  auto buffers = std::make_unique<MoveBufferSet>();
  std::memset(static_cast<void*>(buffers.get()), 0xA5, sizeof *buffers);
  ClearMoveBuffers(*buffers);
  int left = 0;
  for (int c = 0; c < kMoveGridSide; ++c) {
    for (int r = 0; r < kMoveGridSide; ++r) {
      const MoveGridCell& cell = buffers->Cell(c, r);
      const MoveGridCell clear{};
      left += std::memcmp(&cell, &clear, sizeof cell) != 0 ? 1 : 0;
      left += buffers->Terrain(c, r) != 0 ? 1 : 0;
      left += buffers->Fit(c, r) != kAllAxes ? 1 : 0;
    }
  }
  for (uint8_t entry : buffers->move_footprint) left += entry != 0 ? 1 : 0;
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace kvz
