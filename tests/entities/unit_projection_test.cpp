// Tests of the unit footprint: loading from the template folder's picture with its extents and
// height, the diagonal grid, the shipyard override, refused pictures, and the facing-turned test.
#include "entities/unit_projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/template_writer.h"
#include "datakit/tga_writer.h"
#include "entities/data_folder.h"

namespace kvz {
namespace {

class UnitProjectionTest : public ::testing::Test {
 protected:
  test::DataFolder data_;
};

TEST_F(UnitProjectionTest, ExtentsAndHeightFromThePicture) {
  struct Case {
    const char* folder;
    int size;
    int c0, r0, c1, r1;
    uint8_t value;
    bool diagonal;
    int32_t width, depth, height;
  };
  const Case cases[] = {
      {"data\\units\\a", 16, 3, 0, 12, 4, 200, true, 9, 4, 50},
      {"data\\units\\b", 16, 5, 5, 5, 5, 255, false, 1, 1, 255},
      {"data\\units\\c", 8, 0, 0, 7, 7, 1, false, 7, 7, 1},
      {"data\\buildings\\Big_Shipyard", 16, 0, 0, 3, 3, 8, false, 101, 175, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(datakit::WriteFootprint(data_.root(), c.folder,
                                        datakit::RectFootprint(c.size, c.c0, c.r0, c.c1, c.r1, c.value, c.diagonal)));
    UnitProjection p;
    ASSERT_EQ(p.load(c.folder, false), 0);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.depth, c.depth);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.extent, std::max({c.width, c.depth, c.height}));
    EXPECT_EQ(p.get_size(), c.size);
    EXPECT_EQ(p.diagonal != nullptr, c.diagonal);
  }
  std::string log = data_.Log("log.log");
  EXPECT_NE(log.find("UnitProjection::load: data\\units\\a (9x4x50)\n"), std::string::npos) << log;
}

TEST_F(UnitProjectionTest, MissingAndUnusablePicturesLeaveNoGrid) {
  datakit::TgaFileSpec wide = datakit::GreyTga(16, 8);
  datakit::WriteTga(data_.root(), "data\\units\\wide\\proj.tga", wide, std::vector<uint8_t>(16 * 8, 4));
  datakit::TgaFileSpec colour;
  colour.width = 4;
  colour.height = 4;
  colour.bitsPerPixel = 24;
  datakit::WriteTga(data_.root(), "data\\units\\colour\\proj.tga", colour, std::vector<uint8_t>(4 * 4 * 3, 9));
  for (const char* folder : {"data\\units\\none", "data\\units\\wide", "data\\units\\colour"}) {
    UnitProjection p;
    EXPECT_EQ(p.load(folder, false), -1) << folder;
    EXPECT_EQ(p.get_size(), 0);
    EXPECT_EQ(p.width, 1);
    EXPECT_EQ(p.test(0, 0, 0), 0);
  }
  EXPECT_NE(data_.Log("log.log").find("UnitProjection::load: cannot load projection: data\\units\\none\n"),
            std::string::npos);
}

TEST_F(UnitProjectionTest, TestTurnsTheGridByFacing) {
  // A straight grid with a covered cell at column 1, row 0 (value 40) of a 4 x 4 picture,
  // and a diagonal grid covering column 2, row 3.
  datakit::FootprintPicture picture;
  picture.size = 4;
  picture.straight.assign(16, 0);
  picture.straight[0 * 4 + 1] = 40;
  picture.diagonal.assign(16, 0);
  picture.diagonal[3 * 4 + 2] = 8;
  // Second cells, which no case below asks about, for the walk over covered positions.
  picture.straight[2 * 4 + 3] = 5;
  picture.diagonal[1 * 4 + 0] = 3;
  ASSERT_TRUE(datakit::WriteFootprint(data_.root(), "data\\units\\t", picture));
  UnitProjection p;
  ASSERT_EQ(p.load("data\\units\\t", false), 0);
  struct Case {
    int facing, x, y;
    int32_t value;
  };
  const Case cases[] = {
      {0, 1, 0, 40}, {0, 0, 1, 0},  {2, 0, 2, 40},  {4, 2, 3, 40}, {6, 3, 1, 40},
      {1, 2, 3, 8},  {3, 3, 1, 8},  {5, 1, 0, 8},   {7, 0, 2, 8},  {8, 1, 0, 0},
      {0, -1, 0, 0}, {0, 4, 0, 0},  {0, 1, -3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(p.test(c.facing, c.x, c.y), c.value) << c.facing << " " << c.x << "," << c.y;
  // The walk over covered positions visits what test answers non-zero for, rows in order, and
  // keeps within its ranges and the grid: whole, cut on each side, outside, empty, a facing past 7.
  struct Range {
    int x0, x1, y0, y1;
  };
  const Range ranges[] = {{0, 4, 0, 4}, {1, 3, 0, 4}, {0, 4, 2, 4}, {-5, 9, -2, 7}, {2, 2, 0, 4}, {4, 8, 0, 4}};
  for (int facing = 0; facing <= 8; ++facing) {
    for (const Range& r : ranges) {
      std::vector<std::pair<int, int>> expected, visited;
      for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
          if (p.test(facing, x, y) != 0) expected.emplace_back(x, y);
        }
      }
      p.for_each_covered(facing, r.x0, r.x1, r.y0, r.y1, [&](int x, int y) { visited.emplace_back(x, y); });
      EXPECT_EQ(visited, expected) << "facing " << facing << " x " << r.x0 << ".." << r.x1 << " y " << r.y0 << ".."
                                   << r.y1;
    }
  }
  // The second picture of a shipyard's dock.
  ASSERT_TRUE(datakit::WriteFootprint(data_.root(), "data\\units\\t", picture, true));
  UnitProjection dock;
  EXPECT_EQ(dock.load("data\\units\\t", true), 0);
}

}  // namespace
}  // namespace kvz
