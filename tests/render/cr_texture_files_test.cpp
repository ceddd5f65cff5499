// Texture files made by the tests: TGA pictures of each depth, size reduction on a small
// device, .fxt files, .env cube maps and bump maps from height pictures, good and bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datakit/fxt1_writer.h"
#include "datakit/tga_writer.h"
#include "render/fxt1.h"
#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using datakit::TgaFileSpec;
using test::LevelCount;
using test::LevelTexels;
using test::RendererTest;
using namespace platform::gfx;

// Tests call Start themselves, after choosing the device's limits, because those limits are read
// from the description handed over when the renderer starts.
class TextureFileTest : public RendererTest {
 protected:
  // The limits are changed in a copy of the default description, for the first device of the first
  // driver. Clearing the call record last keeps start-up calls out of the tests' counts.
  void Start(uint32_t maxSide = 2048, bool cubeMaps = true) {
    DeviceDescription d = DefaultDeviceDescription();
    d.drivers[0].devices[0].desc.maxTextureWidth = maxSide;
    d.drivers[0].devices[0].desc.maxTextureHeight = maxSide;
    // Only the cube-map bit is cleared; the other texture capabilities stay as they are by
    // default.
    if (!cubeMaps) d.drivers[0].devices[0].desc.triCaps.textureCaps &= ~kTexCapsCubeMap;
    StartRenderer(64, 64, d);
    ClearLog();
  }
  // A picture whose texel (x, y) has the bytes f(x, y), each pixel bytesPerPixel long.
  template <class F>
  void Picture(const std::string& gamePath, int w, int h, int bits, F f, uint8_t type = 0, bool topDown = false) {
    TgaFileSpec spec;
    spec.width = static_cast<uint16_t>(w);
    spec.height = static_cast<uint16_t>(h);
    spec.bitsPerPixel = static_cast<uint8_t>(bits);
    // In the TGA format type 3 is an uncompressed grey picture and type 2 an uncompressed
    // true-colour one. A caller passes another type to make a file that the loader must refuse.
    spec.imageType = type ? type : (bits == 8 ? 3 : 2);
    spec.alphaBits = bits == 32 ? 8 : 0;
    spec.topDown = topDown;
    std::vector<uint8_t> pixels;
    // Rows are produced from y = 0 whether topDown is set or not; the flag is left to the writer.
    // TgaPicturesOfEachDepth expects the same texel layout from both orientations.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t v = f(x, y);
        // The low byte goes first, which gives TGA's blue, green, red, alpha order. 0x102030 at 24
        // bits is written as 30 20 10: red 0x10, green 0x20, blue 0x30.
        for (int b = 0; b < bits / 8; ++b) pixels.push_back(static_cast<uint8_t>(v >> (8 * b)));
      }
    }
    // A failed ASSERT in a helper ends the helper and not the calling test, which then carries on
    // without the picture.
    ASSERT_TRUE(datakit::WriteTga(dir_.path(), gamePath, spec, pixels));
  }
};

// The picture's depth decides the kind of texture: 8 bits become alpha, 24 opaque and 32 RGBA.
// Each texel has a value derived from its position, so flipped rows would show; the 24-bit picture
// is stored top-down and the other two are not.
TEST_F(TextureFileTest, TgaPicturesOfEachDepth) {
  Start();
  CaptureLog();
  Picture("data\\grey.tga", 4, 4, 8, [](int x, int y) { return static_cast<uint32_t>(x * 16 + y); });
  Picture("data\\rgb.tga", 4, 4, 24, [](int x, int y) { return 0x102030u + static_cast<uint32_t>(x + 4 * y); }, 0,
          true);
  Picture("data\\rgba.tga", 4, 4, 32, [](int x, int y) { return 0x80402010u + static_cast<uint32_t>(x * y); });
  const int grey = crTCreateTga("data\\grey.tga", 1, -1);
  const int rgb = crTCreateTga("data\\rgb.tga", 1, -1);
  const int rgba = crTCreateTga("data\\rgba.tga", 1, -1);
  ASSERT_GE(grey, 0);
  ASSERT_GE(rgb, 0);
  ASSERT_GE(rgba, 0);
  EXPECT_EQ(crTGetTexture(grey)->Kind(), kCrKindAlpha);
  EXPECT_EQ(crTGetTexture(rgb)->Kind(), kCrKindOpaque);
  EXPECT_EQ(crTGetTexture(rgba)->Kind(), kCrKindRgba);
  const auto g = LevelTexels(*crTGetTexture(grey), 0);
  const auto c = LevelTexels(*crTGetTexture(rgb), 0);
  const auto a = LevelTexels(*crTGetTexture(rgba), 0);
  ASSERT_EQ(g.size(), 16u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const size_t i = static_cast<size_t>(y * 4 + x);
      EXPECT_EQ(g[i], (static_cast<uint32_t>(x * 16 + y) << 24) | 0x00FFFFFFu);  // grey is alpha over white
      // An opaque texture has no alpha channel, so the top byte of the texel reads 0.
      EXPECT_EQ(c[i], 0x102030u + static_cast<uint32_t>(x + 4 * y));
      EXPECT_EQ(a[i], 0x80402010u + static_cast<uint32_t>(x * y));
    }
  }
  // Level 1 is the box-filtered picture.
  const auto g1 = LevelTexels(*crTGetTexture(grey), 1);
  // The top-left block holds 0, 1, 16 and 17. Their sum is 34, and 34 / 4 rounds down to 8.
  EXPECT_EQ(g1[0] >> 24, (0u + 1u + 16u + 17u) / 4u);
  EXPECT_NE(Logged().find("crTCreateTga: data\\grey.tga\n"), std::string::npos);
}

struct BadTga {
  // Names the case in the test's output; the spaces are replaced where the suite is instantiated.
  const char* what;
  int bits;
  // The image type put in the TGA header. It is passed to Picture, where 0 would mean a choice by
  // depth.
  uint8_t type;
  bool truncate;
};

class BadTgaTest : public TextureFileTest, public ::testing::WithParamInterface<BadTga> {};

// The same file goes through the direct TGA loader, the search by name and the cube-map loader.
// Each must return -1, and none may keep a slot in the texture table.
TEST_P(BadTgaTest, IsRefusedAndLeavesNoTexture) {
  Start();
  const BadTga b = GetParam();
  Picture("data\\bad.tga", 8, 8, b.bits, [](int, int) { return 0x7F7F7F7Fu; }, b.type);
  if (b.truncate) {
    // The header stays whole and still promises 8 x 8 pixels, but the last five bytes of the file
    // are gone.
    const std::string file = dir_.Read("data/bad.tga");
    dir_.Write("data/bad.tga", file.substr(0, file.size() - 5));
  }
  EXPECT_EQ(crTCreateTga("data\\bad.tga", 1, -1), -1);
  EXPECT_EQ(crTLoad("data", "bad", 1, -1), -1);
  EXPECT_EQ(crTCreateEnvmap("data\\bad.tga", 1, -1), -1);
  EXPECT_EQ(Cr().textureCount, 0);
}

// In the TGA format type 10 is run-length coded true colour and type 1 is colour mapped. The first
// case has an accepted type and fails on its depth of 16 bits.
INSTANTIATE_TEST_SUITE_P(Files, BadTgaTest,
                         ::testing::Values(BadTga{"sixteen bits", 16, 2, false}, BadTga{"run length", 24, 10, false},
                                           BadTga{"colour mapped", 8, 1, false}, BadTga{"truncated", 24, 2, true}),
                         [](const ::testing::TestParamInfo<BadTga>& info) {
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name, so "run length" becomes run_length.
                           std::string name = info.param.what;
                           for (char& ch : name) ch = ch == ' ' ? '_' : ch;
                           return name;
                         });

// A file that does not exist gives -1 from each loader, and also from crTGet once its search has
// found nothing.
TEST_F(TextureFileTest, MissingFilesAreNotTextures) {
  Start();
  EXPECT_EQ(crTCreateTga("data\\none.tga", 1, -1), -1);
  EXPECT_EQ(crTCreateFxt("data\\none.fxt", 1, -1), -1);
  EXPECT_EQ(crTCreateEnvmap("data\\none.env", 1, -1), -1);
  EXPECT_EQ(crTCreateBumpmap("data", "none", 1, 0, 1.0f, -1), -1);
  EXPECT_EQ(crTGet("data", "none", 1), -1);
}

// ---------------------------------------------------------------- size reduction

struct ReduceCase {
  int w, h;
  // The reduction set before the load, as a power of two. With -1 none is asked for, and the sides
  // shrink only as far as the device needs.
  int scaleShift;
  uint32_t tw, th;
};

class ReductionTest : public TextureFileTest, public ::testing::WithParamInterface<ReduceCase> {};

// Both sides are shifted right by the same count, so the picture keeps its proportions. The count
// is raised above the requested one while a side is still too long for the device.
TEST_P(ReductionTest, SidesFitTheDeviceForThatLoadOnly) {
  Start(256);
  const ReduceCase rc = GetParam();
  // Even columns alternate between 0 and 2, odd columns hold 254. A 2 x 2 block averages (0 + 254
  // + 2 + 254) / 4 = 127.5, rounded down to 0x7F. Picking single texels instead would give 0, 2 or
  // 254.
  Picture("data\\big.tga", rc.w, rc.h, 24, [](int x, int y) { return (x % 2) ? 0xFEFEFEu : ((y % 2) ? 0x020202u : 0u); });
  Cr().crTextureScaleShift = rc.scaleShift;
  const int t = crTGet("data", "big", 1);
  ASSERT_GE(t, 0);
  EXPECT_EQ(crTGetTexture(t)->width, rc.tw);
  EXPECT_EQ(crTGetTexture(t)->height, rc.th);
  // The raised count must not stay in the shared context, or later textures would be reduced by it
  // as well.
  EXPECT_EQ(Cr().crTextureScaleShift, rc.scaleShift);  // restored
  // Each reduced texel is the average of the picture's texels under it.
  const auto level0 = LevelTexels(*crTGetTexture(t), 0);
  EXPECT_EQ(level0[0] & 0xFFu, 0x7Fu);
}

// 600 x 100 needs two halvings, since 300 is still above 256, and becomes 150 x 25. In the last
// case one halving is asked for but leaves 512, so the count rises to 2 and the result is 256 x
// 16.
INSTANTIATE_TEST_SUITE_P(Sizes, ReductionTest,
                         ::testing::Values(ReduceCase{1024, 1024, -1, 256, 256}, ReduceCase{1024, 128, -1, 256, 32},
                                           ReduceCase{768, 768, -1, 192, 192}, ReduceCase{600, 100, -1, 150, 25},
                                           ReduceCase{64, 64, 1, 32, 32}, ReduceCase{512, 8, 2, 128, 2},
                                           ReduceCase{1024, 64, 1, 256, 16}));

// The width needs a shift of 2 to get from 1024 to 256, and the height of 2 shifted by 2 is 0. No
// texture can have such a side, so the load fails and still restores the shift.
TEST_F(TextureFileTest, ReductionToNothingFails) {
  Start(256);
  Picture("data\\thin.tga", 1024, 2, 24, [](int, int) { return 0u; });
  EXPECT_EQ(crTCreateTga("data\\thin.tga", 1, -1), -1);
  EXPECT_EQ(Cr().crTextureScaleShift, -1);
}

// Mip chains normally end at a side of two. A picture that starts below that must still get its
// one level, filled with the picture itself.
TEST_F(TextureFileTest, TextureWithASideOfOneGetsItsTexels) {
  Start();
  Picture("data\\line.tga", 4, 1, 24, [](int x, int) { return 0x111111u * static_cast<uint32_t>(x + 1); });
  const int t = crTCreateTga("data\\line.tga", 1, -1);
  ASSERT_GE(t, 0);
  EXPECT_EQ(LevelCount(*crTGetTexture(t)), 1);
  EXPECT_EQ(LevelTexels(*crTGetTexture(t), 0), (std::vector<uint32_t>{0x111111u, 0x222222u, 0x333333u, 0x444444u}));
}

TEST_F(TextureFileTest, FailedUploadReleasesTheTexture) {
  Start();
  Picture("data\\a.tga", 8, 8, 24, [](int, int) { return 0x808080u; });
  // The failure strikes the first lock and then is used up, so the same load can succeed at the
  // end of the test.
  backend_->InjectFailure({"Lock", kErrSurfaceLost, 0, 1, nullptr});
  CaptureLog();
  EXPECT_EQ(crTCreateTga("data\\a.tga", 1, 5), -1);
  // The slot was taken before the upload failed. It has to be emptied again, otherwise index 5
  // would hold a texture without a picture and could not be asked for below.
  EXPECT_EQ(crTGetTexture(5), nullptr);
  EXPECT_EQ(Cr().textureCount, 0);
  EXPECT_NE(Logged().find("crTCreateTga: upload failed with -3\n"), std::string::npos);
  EXPECT_EQ(crTCreateTga("data\\a.tga", 1, 5), 5);
}

// ---------------------------------------------------------------- .fxt

std::vector<datakit::Fxt1Block> Blocks(int count) {
  // The colours and the indices both change with the block number, so blocks decoded into the
  // wrong place give different texels.
  std::vector<datakit::Fxt1Block> out;
  for (int i = 0; i < count; ++i) {
    datakit::Fxt1Indices indices{};
    // One index for each of the 32 texels of an 8 x 4 block, running through 0 to 6 and starting
    // one further in each following block.
    for (int t = 0; t < 32; ++t) indices[static_cast<size_t>(t)] = static_cast<uint8_t>((t + i) % 7);
    out.push_back(datakit::MakeFxt1Hi(datakit::Rgb555(static_cast<unsigned>(i), 0, 31),
                                      datakit::Rgb555(31, static_cast<unsigned>(i * 3), 0), indices));
  }
  return out;
}

TEST_F(TextureFileTest, FxtFilesDecodeIntoTheirKind) {
  Start();
  // Four blocks of 8 x 4 texels cover 16 x 8 exactly.
  const std::string file = datakit::MakeFxtFile(2, 16, 8, Blocks(4));  // flags 2: opaque
  dir_.Write("data/tex/stone.fxt", file);
  FxtImage expected;
  // The expected texels come from the decoder, so the comparison covers the path from the file
  // through the lookup into the texture.
  ASSERT_EQ(Fxt1DecodeFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), expected), 0);
  const int t = crTGet("data\\tex", "stone", 1);
  ASSERT_GE(t, 0);
  EXPECT_EQ(crTGetTexture(t)->Kind(), kCrKindOpaque);
  const auto texels = LevelTexels(*crTGetTexture(t), 0);
  ASSERT_EQ(texels.size(), 128u);
  // The opaque kind has no alpha, so the decoder's alpha byte is masked off before comparing.
  for (size_t i = 0; i < texels.size(); ++i) ASSERT_EQ(texels[i], expected.pixels[i] & 0x00FFFFFFu) << i;

  dir_.Write("data/tex/glass.fxt", datakit::MakeFxtFile(0, 16, 8, Blocks(4)));  // flags 0: alpha
  const int glass = crTLoad("data\\tex", "glass.fxt", 1, -1);
  ASSERT_GE(glass, 0);
  EXPECT_EQ(crTGetTexture(glass)->Kind(), kCrKindRgba);

  // The requested reduction applies to .fxt files too: one halving turns 16 x 8 into 8 x 4.
  Cr().crTextureScaleShift = 1;
  const int half = crTCreateFxt("data\\tex\\stone.fxt", 1, -1);
  ASSERT_GE(half, 0);
  EXPECT_EQ(crTGetTexture(half)->width, 8u);
  EXPECT_EQ(crTGetTexture(half)->height, 4u);
}

// Each file breaks one condition, and after the whole series the texture table must still be
// empty.
TEST_F(TextureFileTest, BadFxtFilesAreRefused) {
  Start();
  std::string file = datakit::MakeFxtFile(2, 16, 8, Blocks(4));
  file[0] = 'X';
  dir_.Write("data/bad_magic.fxt", file);
  FxtImage image;
  // crReadFxt tells the reason by its code, whereas crTLoad turns each of these failures into -1.
  EXPECT_EQ(crReadFxt("data\\bad_magic.fxt", image), kFxtBadMagic);
  EXPECT_EQ(crTLoad("data", "bad_magic.fxt", 1, -1), -1);
  EXPECT_EQ(crTLoad("data", "bad_magic", 1, -1), -1);
  // The header gives 16 x 8, which takes four blocks, but only three follow.
  dir_.Write("data/short.fxt", datakit::MakeFxtFile(2, 16, 8, Blocks(3)));
  EXPECT_EQ(crTLoad("data", "short.fxt", 1, -1), -1);
  // The width claims far more blocks than the single one present, so the size in the header cannot
  // be trusted until it is compared with the length of the data.
  dir_.Write("data/huge.fxt", datakit::MakeFxtFile(2, 100000, 8, Blocks(1)));
  EXPECT_EQ(crTLoad("data", "huge.fxt", 1, -1), -1);
  dir_.Write("data/empty.fxt", datakit::MakeFxtFile(2, 0, 8, {}));
  EXPECT_EQ(crTLoad("data", "empty.fxt", 1, -1), -1);
  // The data is complete, 512 blocks for 4096 x 4. It is the width above 2048 that refuses it:
  // with no reduction requested, a .fxt picture is not shrunk to fit as a TGA picture is.
  dir_.Write("data/wide.fxt", datakit::MakeFxtFile(2, 4096, 4, Blocks(512)));  // beyond the device
  EXPECT_EQ(crTLoad("data", "wide.fxt", 1, -1), -1);
  EXPECT_EQ(Cr().textureCount, 0);
}

// ---------------------------------------------------------------- cube maps

TEST_F(TextureFileTest, EnvFilesAreSixFacesInOrder) {
  Start();
  const uint32_t faceColours[6] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu};
  // The faces lie below one another in a strip six times as high as it is wide. Row y belongs to
  // face y / 4, so rows 0 to 3 are face 0 and rows 20 to 23 are face 5.
  Picture("data\\sky.env", 4, 24, 24, [&](int, int y) { return faceColours[y / 4]; });
  const int t = crTGet("data", "sky", 1);
  ASSERT_GE(t, 0);
  const CrTexture& cube = *crTGetTexture(t);
  EXPECT_TRUE(cube.IsCube());
  EXPECT_EQ(cube.width, 4u);
  EXPECT_EQ(cube.height, 4u);
  for (int face = 0; face < 6; ++face) {
    // A cube map's chain runs down to 1 x 1, unlike a plain texture's. As each face has a single
    // colour, averaging must keep that colour at each level; a neighbour's colour would mean a
    // wrong offset into the strip.
    for (int level = 0; level < 3; ++level) {  // 4x4, 2x2 and 1x1
      const auto texels = LevelTexels(cube, level, face);
      ASSERT_FALSE(texels.empty()) << face << " " << level;
      EXPECT_EQ(texels[0], faceColours[face]) << "face " << face << " level " << level;
    }
  }
  // Six faces of 4 x 4 need a height of 24, so 20 is refused.
  Picture("data\\oblong.env", 4, 20, 24, [](int, int) { return 0u; });
  EXPECT_EQ(crTCreateEnvmap("data\\oblong.env", 1, -1), -1);
  Picture("data\\grey.env", 2, 12, 8, [](int, int y) { return static_cast<uint32_t>(y * 20); });
  const int grey = crTCreateEnvmap("data\\grey.env", 1, -1);
  ASSERT_GE(grey, 0);
  EXPECT_EQ(crTGetTexture(grey)->Kind(), kCrKindAlpha);
  // Face 5 of a strip two texels wide begins at row 10, whose grey is 10 x 20 = 200.
  EXPECT_EQ(LevelTexels(*crTGetTexture(grey), 0, 5)[0] >> 24, 200u);
}

TEST_F(TextureFileTest, EnvFilesNeedCubeMapSupport) {
  Start(2048, false);
  Picture("data\\sky.env", 4, 24, 24, [](int, int) { return 0xFFFFFFu; });
  Picture("data\\sky.tga", 4, 4, 24, [](int, int) { return 0x123456u; });
  const int t = crTGet("data", "sky", 1);  // the .tga: no cube maps on this device
  ASSERT_GE(t, 0);
  EXPECT_FALSE(crTGetTexture(t)->IsCube());
  // With the extension written out there is no falling back to the .tga picture of the same name.
  EXPECT_EQ(crTLoad("data", "sky.env", 1, -1), -1);
}

// ---------------------------------------------------------------- bump maps

TEST_F(TextureFileTest, BumpMapsFromHeightPictures) {
  Start();
  // Heights in red: 10 x + 40 y; luminance in green.
  Picture("data\\common\\rock_h.tga", 4, 4, 24, [](int x, int y) {
    // Red is bits 16 to 23 and green bits 8 to 15. Different slopes along x and y make a swap of
    // du and dv visible.
    return (static_cast<uint32_t>(10 * x + 40 * y) << 16) | (static_cast<uint32_t>(x + y) << 8);
  });
  CaptureLog();
  const int t = crTGetBumpmap("data\\units\\tank", "rock_h", 1, 0, 1.0f);
  ASSERT_GE(t, 0);
  const CrTexture& bump = *crTGetTexture(t);
  EXPECT_EQ(bump.Kind(), kCrKindBump);
  EXPECT_EQ(bump.format.format, FormatX8L8V8U8());
  // The texture is stored under the folder where the picture was found, not the one asked for.
  // That is why the request from another unit's folder finds it again.
  EXPECT_EQ(bump.folder, "data\\common");
  EXPECT_EQ(bump.name, "rock_h");
  EXPECT_EQ(crTGetBumpmap("data\\units\\jeep", "rock_h", 1, 0, 1.0f), t);  // found again
  const auto texels = LevelTexels(bump, 0);
  // The slope is the right neighbour minus the left one. Neighbours wrap around the edge so that a
  // tiled map has no seam; adding 3 and taking the remainder by 4 steps back one column without
  // going negative.
  auto du = [](int x) { return static_cast<int>(10 * ((x + 1) % 4) - 10 * ((x + 3) % 4)); };
  auto dv = [](int y) { return static_cast<int>(40 * ((y + 1) % 4) - 40 * ((y + 3) % 4)); };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint32_t v = texels[static_cast<size_t>(y * 4 + x)];
      // du is a signed byte in bits 0 to 7 and dv one in bits 8 to 15, with the luminance unsigned
      // above them.
      EXPECT_EQ(static_cast<int8_t>(v & 0xFF), std::clamp(du(x), -128, 127)) << x << "," << y;
      EXPECT_EQ(static_cast<int8_t>((v >> 8) & 0xFF), std::clamp(dv(y), -128, 127)) << x << "," << y;
      EXPECT_EQ((v >> 16) & 0xFF, static_cast<uint32_t>(x + y));
    }
  }
  EXPECT_EQ(du(0), -20);  // the left neighbour of column 0 is column 3
  EXPECT_EQ(dv(0), -80);
  // The log line names the folder that was asked for, although the picture came from data\\common.
  EXPECT_NE(Logged().find("crTGetBumpmap: loaded data\\units\\tank\\rock_h, index is    0\n"),
            std::string::npos);
}

TEST_F(TextureFileTest, BumpMapSlopesScaleAndStayWithinAByte) {
  Start();
  // Column 1 stands at 255 between columns of 0, giving the steepest slopes a byte of height
  // allows: +255 at column 0 and -255 at column 2.
  Picture("data\\cliff.tga", 4, 4, 24, [](int x, int) { return x == 1 ? 0xFF0000u : 0u; });
  const int t = crTCreateBumpmap("data", "cliff", 1, 0, 0.25f, -1);
  ASSERT_GE(t, 0);
  EXPECT_EQ(crTGetTexture(t)->name, "cliff");
  EXPECT_EQ(crTGetTexture(t)->folder, "data");
  EXPECT_EQ(crTFind("data", "cliff"), t);
  const auto scaled = LevelTexels(*crTGetTexture(t), 0);
  EXPECT_EQ(static_cast<int8_t>(scaled[0] & 0xFF), 63);   // trunc(0.25 x (255 - 0))
  // The product is -63.75 and is cut towards zero. Rounding down would give -64.
  EXPECT_EQ(static_cast<int8_t>(scaled[2] & 0xFF), -63);  // trunc(0.25 x (0 - 255))
  const int steep = crTCreateBumpmap("data", "cliff", 1, 0, 1.0f, -1);
  const auto clamped = LevelTexels(*crTGetTexture(steep), 0);
  // At full scale 255 and -255 do not fit a signed byte and stop at its ends, 127 and -128.
  // Keeping just the low byte would turn them into -1 and 1, nearly flat and facing the other way.
  EXPECT_EQ(static_cast<int8_t>(clamped[0] & 0xFF), 127);
  EXPECT_EQ(static_cast<int8_t>(clamped[2] & 0xFF), -128);
}

// crTCreateBumpmap returns -2 for a picture of the wrong depth, -3 when the texture cannot be
// made, and -1 for an absent file or a fourth argument of 1. crTGetBumpmap gives its callers -1
// whatever the reason.
TEST_F(TextureFileTest, BumpMapFailureCodes) {
  Start();
  Picture("data\\h32.tga", 4, 4, 32, [](int, int) { return 0u; });
  Picture("data\\h24.tga", 4, 4, 24, [](int, int) { return 0u; });
  EXPECT_EQ(crTCreateBumpmap("data", "h32", 1, 0, 1.0f, -1), -2);
  EXPECT_EQ(crTCreateBumpmap("data", "h24", 1, 1, 1.0f, -1), -1);
  EXPECT_EQ(crTCreateBumpmap("data", "none", 1, 0, 1.0f, -1), -1);
  // A shift of 3 takes a side of 4 down to 0.
  Cr().crTextureScaleShift = 3;
  EXPECT_EQ(crTCreateBumpmap("data", "h24", 1, 0, 1.0f, -1), -3);
  Cr().crTextureScaleShift = -1;
  backend_->InjectFailure({"CreateSurface", kErrOutOfMemory, 0, 1, nullptr});
  EXPECT_EQ(crTCreateBumpmap("data", "h24", 1, 0, 1.0f, -1), -3);
  EXPECT_EQ(crTGetBumpmap("data", "h32", 1, 0, 1.0f), -1);
  EXPECT_EQ(Cr().textureCount, 0);
}

TEST_F(TextureFileTest, UploadTakesTheScaledUpPicture) {
  Start();
  // crTCreate makes the texture with the sides it is given, but crTUpload then expects a picture
  // larger by this shift. A 2 x 2 texture therefore reads 4 x 4 = 16 texels, and a smaller buffer
  // would be read past its end.
  Cr().crTextureScaleShift = 1;
  const int t = crTCreate(2, 2, 32, 1, 2, 0, 0, -1);
  ASSERT_GE(t, 0);
  std::vector<uint32_t> big(16);
  for (size_t i = 0; i < big.size(); ++i) big[i] = (i % 2) ? 0x02020202u : 0x04040404u;
  ASSERT_EQ(crTUpload(t, big.data()), 0);
  // Each 2 x 2 block holds 4, 2, 4 and 2 in every byte, and their mean is 3.
  EXPECT_EQ(LevelTexels(*crTGetTexture(t), 0), std::vector<uint32_t>(4, 0x03030303u));
  EXPECT_EQ(crTUpload(-5, big.data()), -1);
}

}  // namespace
}  // namespace kvz
