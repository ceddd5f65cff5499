// The texture table: format choice by kind and depth, mip levels, slots, search folders and
// path collapsing, group release, reload, statistics, packing and painting by lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/tga_writer.h"
#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::LevelCount;
using test::LevelTexels;
using test::RendererTest;
using namespace platform::gfx;

// Tests here begin with a running renderer and an empty call record, so counts and Last refer to
// the test's own calls.
class TextureTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(320, 240);
    ClearLog();
  }
  // A 24-bit picture of one colour at a game path below the working folder.
  void WriteTga(const std::string& gamePath, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    datakit::TgaFileSpec spec;
    spec.width = static_cast<uint16_t>(w);
    spec.height = static_cast<uint16_t>(h);
    spec.bitsPerPixel = 24;
    std::vector<uint8_t> pixels;
    // TGA stores a pixel as blue, green, red, hence the reversed order. One colour throughout
    // makes the row order irrelevant.
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {b, g, r});
    ASSERT_TRUE(datakit::WriteTga(dir_.path(), gamePath, spec, pixels));
  }
};

// ---------------------------------------------------------------- formats

struct FormatCase {
  uint32_t kind;
  int depth;
  // Goes into Cr().crTextureDepth. With -1 the depth passed to crTCreate counts; another value can
  // replace it.
  int forcedDepth;
  PixelFormat expected;
  // Set where no format suits the kind and depth; expected is then left empty and not compared.
  bool fails = false;
};

class FormatChoiceTest : public TextureTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatChoiceTest, PicksTheFormatOfTheKind) {
  const FormatCase fc = GetParam();
  // Set before the creation, because the format is chosen inside crTCreate.
  Cr().crTextureDepth = fc.forcedDepth;
  const int index = crTCreate(16, 16, fc.depth, 1, fc.kind, 0, 0, -1);
  if (fc.fails) {
    EXPECT_EQ(index, -1);
    // The first creation would have taken slot 0, so an empty slot 0 shows that the refused one
    // left nothing behind.
    EXPECT_EQ(crTGetTexture(0), nullptr);
    return;
  }
  ASSERT_GE(index, 0);
  const CrTexture* t = crTGetTexture(index);
  EXPECT_EQ(t->format.format, fc.expected);
  EXPECT_EQ(t->format.bytesPerTexel, fc.expected.bitCount / 8);
}

// A forced depth replaces 16 by 32 but does not turn a 24-bit picture into a 32-bit one. Kind 1 at
// 8 bits has no format of its own and works only when a depth is forced. Kind 5 fails with and
// without bit 0x100.
INSTANTIATE_TEST_SUITE_P(
    DefaultList, FormatChoiceTest,
    ::testing::Values(FormatCase{0, 16, -1, FormatR5G6B5()}, FormatCase{0, 32, -1, FormatX8R8G8B8()},
                      FormatCase{0, 24, -1, FormatR8G8B8()}, FormatCase{2, 32, -1, FormatA8R8G8B8()},
                      FormatCase{2, 16, -1, FormatA4R4G4B4()}, FormatCase{1, 16, -1, FormatA4R4G4B4()},
                      FormatCase{1, 32, -1, FormatA8R8G8B8()}, FormatCase{3, 32, -1, FormatX8L8V8U8()},
                      FormatCase{3, 16, -1, FormatV8U8()}, FormatCase{4, 32, -1, FormatA8R8G8B8()},
                      FormatCase{4, 16, -1, FormatR5G6B5()}, FormatCase{2, 32, 16, FormatA4R4G4B4()},
                      FormatCase{0, 24, 32, FormatR8G8B8()}, FormatCase{0, 16, 32, FormatX8R8G8B8()},
                      FormatCase{1, 8, 16, FormatA4R4G4B4()}, FormatCase{1, 8, -1, {}, true},
                      FormatCase{5, 32, -1, {}, true}, FormatCase{0x105, 32, -1, {}, true}));

TEST_F(RendererTest, BumpFormatsOfEqualDuBitsKeepTheFirst) {
  DeviceDescription d = DefaultDeviceDescription();
  PixelFormat wide = FormatX8L8V8U8();
  // V8U8 stands first here, yet a request for 32 bits must get X8L8V8U8. Position in the list
  // alone does not decide between the two bump formats.
  d.drivers[0].devices[0].textureFormats = {FormatV8U8(), wide, FormatA8R8G8B8()};  // listed reversed
  StartRenderer(64, 64, d);
  Cr().crTextureDepth = -1;
  const int index = crTCreate(8, 8, 32, 1, kCrKindBump, 0, 0, -1);
  ASSERT_GE(index, 0);
  EXPECT_EQ(crTGetTexture(index)->format.format, wide);
}

TEST_F(TextureTest, FormatTableShifts) {
  ASSERT_EQ(Cr().textureFormats.size(), 9u);
  for (const CrTextureFormat& f : Cr().textureFormats) {
    if (f.format == FormatR5G6B5()) {
      // A shift moves an 8-bit channel value so that its top bit meets the top bit of the field; a
      // negative one moves right. Red ends at bit 15, so 15 - 7 = 8; green at bit 10 gives 3 and
      // blue at bit 4 gives -3. A channel that the format lacks has 0.
      EXPECT_EQ(f.shiftR, 8);
      EXPECT_EQ(f.shiftG, 3);
      EXPECT_EQ(f.shiftB, -3);
      EXPECT_EQ(f.shiftA, 0);
    }
    if (f.format == FormatA8R8G8B8()) {
      EXPECT_EQ(f.shiftR, 16);
      EXPECT_EQ(f.shiftA, 24);
    }
  }
  EXPECT_EQ(Cr().textureFormats.front().format, FormatX8L8V8U8());  // the device's list order
}

TEST_F(TextureTest, PackingKeepsTheTopBitsOfEachChannel) {
  auto format = [](const PixelFormat& pf) {
    for (const CrTextureFormat& f : Cr().textureFormats) {
      if (f.format == pf) return f;
    }
    // A format that the device does not list yields an empty entry, and the comparison that uses
    // it then fails.
    return CrTextureFormat{};
  };
  // Red 0xFF keeps five bits, 31 << 11 = 0xF800. Green 0x80 keeps six, 32 << 5 = 0x0400, and blue
  // 0x40 keeps five, 8. Together they make 0xFC08.
  EXPECT_EQ(crPackTexel(format(FormatR5G6B5()), 0xFFFF8040u), 0xFC08u);
  EXPECT_EQ(crPackTexel(format(FormatA4R4G4B4()), 0xFFFF8040u), 0xFF84u);
  // Alpha 0x7F lies just below half, so its single remaining bit is 0. Low bits are cut off and
  // not rounded.
  EXPECT_EQ(crPackTexel(format(FormatA1R5G5B5()), 0x7FFF8040u), 0x7E08u);
  EXPECT_EQ(crPackTexel(format(FormatA8R8G8B8()), 0x12345678u), 0x12345678u);
  // The unused top byte is written as 0 and does not carry the source's alpha along.
  EXPECT_EQ(crPackTexel(format(FormatX8R8G8B8()), 0x12345678u), 0x00345678u);
  EXPECT_EQ(crPackTexel(format(FormatV8U8()), 0x00F1E2D3u), 0xE2F1u);          // du from R, dv from G
  EXPECT_EQ(crPackTexel(format(FormatX8L8V8U8()), 0x00F1E2D3u), 0x00D3E2F1u);  // luminance from B
}

// ---------------------------------------------------------------- creation

TEST_F(TextureTest, MipChainsEndAtASideOfTwo) {
  // The sides halve until the shorter one is 2: 256 x 64, 128 x 32, 64 x 16, 32 x 8, 16 x 4 and 8
  // x 2, six levels.
  const int wide = crTCreate(256, 64, 32, 1, 2, 0, 0, -1);
  ASSERT_GE(wide, 0);
  EXPECT_EQ(crTGetTexture(wide)->mipLevels, 6u);
  EXPECT_EQ(LevelCount(*crTGetTexture(wide)), 6);
  uint32_t w = 0, h = 0;
  LevelTexels(*crTGetTexture(wide), 5, 0, &w, &h);
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 2u);
  const Call* create = Log().Last("CreateSurface");
  EXPECT_EQ(create->args[1], kCapsTexture | kCapsMipMap | kCapsComplex);
  EXPECT_EQ(create->args[2], kCaps2TextureManage | kCaps2HintStatic);
  EXPECT_EQ(create->args[7], 6u);

  // The context's limit shortens the chain but never lengthens it: 1 keeps the top level alone,
  // and 3 cuts the six levels of a 64 x 64 texture to three.
  Cr().crMipLevels = 1;
  // The seventh argument chooses the usage hint: 1 asks for a dynamic surface and 0 for a static
  // one.
  const int single = crTCreate(256, 64, 32, 1, 2, 0, 1, -1);
  EXPECT_EQ(LevelCount(*crTGetTexture(single)), 1);
  EXPECT_EQ(Log().Last("CreateSurface")->args[2], kCaps2TextureManage | kCaps2HintDynamic);
  Cr().crMipLevels = 3;
  EXPECT_EQ(LevelCount(*crTGetTexture(crTCreate(64, 64, 32, 1, 2, 0, 0, -1))), 3);
  Cr().crMipLevels = 0;  // no limit
  EXPECT_EQ(LevelCount(*crTGetTexture(crTCreate(64, 64, 32, 1, 2, 0, 0, -1))), 6);
  Cr().crMipLevels = -1;
  // A 1 x 1 texture is already below the usual end of a chain and must still have one level.
  EXPECT_EQ(LevelCount(*crTGetTexture(crTCreate(1, 1, 32, 1, 2, 0, 0, -1))), 1);

  // A render texture has one level and is not managed; a cube map has its whole chain.
  Cr().crTextureDepth = -1;
  const int render = crTCreate(128, 128, 16, 2, kCrKindRender, 0, 0, -1);
  EXPECT_EQ(Log().Last("CreateSurface")->args[1], kCapsTexture | kCaps3DDevice);
  EXPECT_EQ(Log().Last("CreateSurface")->args[2], kCaps2HintStatic);
  EXPECT_EQ(LevelCount(*crTGetTexture(render)), 1);
  // One level of 16-bit texels, two bytes each.
  EXPECT_EQ(crTGetTexture(render)->bytes, 128u * 128u * 2u);
  // The height passed in is that of the strip of six faces, 6 x 16 = 96. The texture keeps the
  // height of one face.
  const int cube = crTCreate(16, 96, 32, 1, 2 | kCrKindCubeMap, 0, 0, -1);
  ASSERT_GE(cube, 0);
  const CrTexture* c = crTGetTexture(cube);
  EXPECT_EQ(c->height, 16u);
  EXPECT_TRUE(c->IsCube());
  EXPECT_EQ(Log().Last("CreateSurface")->args[2], kCaps2CubeMap | kCaps2CubeMapAllFaces | kCaps2HintStatic);
  EXPECT_EQ(LevelCount(*c), 5);
  // The levels 16, 8, 4, 2 and 1 add up to 341 texels, at 4 bytes and for six faces: 8184 bytes.
  // The statistics count the whole cube.
  EXPECT_EQ(c->bytes, (256u + 64u + 16u + 4u + 1u) * 4u * 6u);
}

// A new texture takes the lowest free slot unless a free index is asked for. The current count and
// bytes fall with each release, while the peaks keep their highest value.
TEST_F(TextureTest, SlotsAndStatistics) {
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, -1), 0);  // the first texture ever gets 0
  for (int i = 1; i < 10; ++i) ASSERT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, -1), i);
  EXPECT_EQ(Cr().textureCount, 10);
  const uint32_t each = crTGetTexture(0)->bytes;
  // The chain of an 8 x 8 texture is 8 x 8, 4 x 4 and 2 x 2: 84 texels, 336 bytes.
  EXPECT_EQ(each, (64u + 16u + 4u) * 4u);
  EXPECT_EQ(crTRelease(5), 0);
  // A second release of the same index must be refused; otherwise the count and the bytes would be
  // reduced twice for one texture.
  EXPECT_EQ(crTRelease(5), -1);
  EXPECT_EQ(crTRelease(-1), -1);
  EXPECT_EQ(crTRelease(2048), -1);
  EXPECT_EQ(Cr().textureBytes, 9u * each);
  EXPECT_EQ(Cr().peakTextureBytes, 10u * each);
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, -1), 5);
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, 700), 700);  // a free index asked for
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, 700), 10);   // taken: the first free one
  // Slots 0 to 10 and slot 700 are in use, twelve in all. The release of slot 5 and its reuse did
  // not raise the peak.
  EXPECT_EQ(Cr().peakTextureCount, 12);
  // Twelve textures exist already, so the loop makes exactly as many as there are free slots left,
  // and the next creation finds the table full.
  for (int i = 12; i < kCrMaxTextures; ++i) ASSERT_GE(crTCreate(1, 1, 32, 1, 0, 0, 0, -1), 0);
  EXPECT_EQ(crTCreate(1, 1, 32, 1, 0, 0, 0, -1), -1);
  EXPECT_EQ(crTReleaseGroup(kCrGroupAll), kCrMaxTextures);
  EXPECT_EQ(Cr().textureCount, 0);
  EXPECT_EQ(Cr().textureBytes, 0u);
  EXPECT_EQ(Cr().peakTextureCount, kCrMaxTextures);
}

TEST_F(TextureTest, RefusedCreationLeavesTheSlotFree) {
  backend_->InjectFailure({"CreateSurface", kErrOutOfVideoMemory, 0, 1, nullptr});
  // Index 3 is asked for explicitly, so the last line of the test can ask for it again and show
  // that the refused creation did not keep it.
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, 3), -1);
  EXPECT_EQ(crTGetTexture(3), nullptr);
  EXPECT_EQ(Cr().textureCount, 0);
  EXPECT_EQ(crTCreate(0, 8, 32, 1, 0, 0, 0, -1), -1);
  EXPECT_EQ(crTCreate(8, -4, 32, 1, 0, 0, 0, -1), -1);
  // crTCreate does not shrink a side to fit; that happens when a TGA picture is loaded.
  EXPECT_EQ(crTCreate(4096, 8, 32, 1, 0, 0, 0, -1), -1);  // beyond the device
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, 3), 3);
}

// A group is a set of bits, and a texture goes when it shares at least one bit with the mask. The
// groups are created in array order, so slot 3 has the plain interface group and slot 4 has group
// 0.
TEST_F(TextureTest, GroupsAreReleasedTogether) {
  const uint32_t groups[6] = {1, 2, 3, kCrGroupInterface, 0, kCrGroupInterface | 1};
  for (uint32_t g : groups) ASSERT_GE(crTCreate(4, 4, 32, g, 0, 0, 0, -1), 0);
  EXPECT_EQ(crTReleaseGroup(kCrGroupMission), 4);  // 1, 2, 3 and interface | 1
  EXPECT_NE(crTGetTexture(3), nullptr);
  EXPECT_NE(crTGetTexture(4), nullptr);
  // Interface | 1 had a mission bit and went with the first call, so one interface texture is
  // left.
  EXPECT_EQ(crTReleaseGroup(kCrGroupInterface), 1);
  EXPECT_EQ(crTReleaseGroup(kCrGroupAll), 0);  // group 0 shares no bit with any mask
  EXPECT_NE(crTGetTexture(4), nullptr);
}

// ---------------------------------------------------------------- lookup

struct PathCase {
  const char* in;
  const char* out;
};

// Path collapsing works on a string alone, so no renderer is started here.
class CollapsePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(CollapsePathTest, RemovesComponentsBeforeDotDot) {
  std::string path = GetParam().in;
  crCollapsePath(path);
  EXPECT_EQ(path, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Paths, CollapsePathTest,
                         ::testing::Values(PathCase{"a\\b\\..\\c", "a\\c"},
                                           PathCase{"x\\units\\tank\\..\\..\\common", "x\\common"},
                                           PathCase{"..\\common", "..\\common"}, PathCase{"a\\..\\b", "a\\..\\b"},
                                           PathCase{"\\..\\b", "\\..\\b"}, PathCase{"..\\x\\..\\y", "..\\y"},
                                           PathCase{"a\\b\\c", "a\\b\\c"}, PathCase{"", ""},
                                           PathCase{"d\\a\\..\\..\\..\\e", "d\\..\\..\\e"},
                                           PathCase{"a\\b\\..", "a\\b\\.."}));

TEST_F(TextureTest, LookupSearchesTheCommonFolders) {
  WriteTga("data\\units\\common\\track.tga", 8, 8, 10, 20, 30);
  WriteTga("data\\common\\rock.tga", 8, 8, 40, 50, 60);
  CaptureLog();
  const int rock = crTGet("data\\units\\tank", "rock", 1);
  ASSERT_EQ(rock, 0);
  EXPECT_EQ(crTGetTexture(rock)->folder, "data\\common");
  EXPECT_EQ(crTGetTexture(rock)->name, "rock");
  const int track = crTGet("data\\units\\tank", "track", 2);
  ASSERT_EQ(track, 1);
  EXPECT_EQ(crTGetTexture(track)->folder, "data\\units\\common");
  EXPECT_EQ(crTGetTexture(track)->group, 2u);

  // Found again from another unit's folder without reading any file.
  dir_.Write("data/common/rock.tga", "no longer a picture");
  // The file now holds no picture, so reading it again would fail; getting the old index proves
  // that the table was searched first. Letter case makes no difference.
  EXPECT_EQ(crTGet("data\\units\\jeep", "ROCK", 1), rock);
  // The folder is collapsed before the comparison, so this spelling ends in the tank's folder as
  // well.
  EXPECT_EQ(crTGet("Data\\Units\\Jeep\\..\\Tank", "track", 1), track);
  EXPECT_EQ(crTGet("data\\units\\jeep", "sand", 1), -1);
  const std::string log = Logged();
  EXPECT_NE(log.find("crTGet: loaded data\\units\\tank\\rock, index is    0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("crTGet: loaded data\\units\\tank\\track, index is    1\n"), std::string::npos);
  EXPECT_NE(log.find("crTGet: failed to create data\\units\\jeep\\sand\n"), std::string::npos);
  // Finding a cached texture writes no \"loaded\" line.
  EXPECT_EQ(log.find("crTGet: loaded data\\units\\jeep"), std::string::npos);
}

// A texture that cannot be made is asked for again by every frame that draws it: each try
// searches again (the file may come later) but only the first one writes its lines; once the
// file is there it loads and says so, and a later failure of that name is logged again.
TEST_F(TextureTest, AMissingTextureIsLoggedOncePerName) {
  // Counts the occurrences of a line, moving on one character after each hit until find gives
  // npos.
  auto count = [](const std::string& log, const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  CaptureLog();
  // Five rounds ask for two names, ten failed requests in all, and each name may log its failure
  // once.
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(crTGet("data\\textures", "field1", 1), -1);
    EXPECT_EQ(crTGet("data\\units\\ant", "arm", 1), -1);
  }
  // The letter case of a later ask makes no new name.
  EXPECT_EQ(crTGet("Data\\Textures", "FIELD1", 1), -1);
  std::string log = Logged();
  EXPECT_EQ(count(log, "crTGet: failed to create data\\textures\\field1\n"), 1u) << log;
  EXPECT_EQ(count(log, "crTGet: failed to create data\\units\\ant\\arm\n"), 1u) << log;
  EXPECT_EQ(count(log, "failed to create"), 2u) << log;
  // The loader's own line is held back along with the final one, so repeated tries leave the log
  // quiet.
  EXPECT_EQ(count(log, "crTCreateTga: data\\textures\\field1.tga\n"), 1u) << log;

  // A new capture begins here, so the counts further down do not include the failure logged above.
  CaptureLog();
  WriteTga("data\\textures\\field1.tga", 8, 8, 90, 90, 90);
  const int field = crTGet("data\\textures", "field1", 1);
  EXPECT_GE(field, 0);
  // The texture has to leave the table and its file the disk. Otherwise the next request would
  // find the cached texture or load it again, and no failure would occur.
  crTRelease(field);
  std::filesystem::remove(dir_.Path("data/textures/field1.tga"));
  EXPECT_EQ(crTGet("data\\textures", "field1", 1), -1);
  EXPECT_EQ(crTGet("data\\textures", "field1", 1), -1);
  log = Logged();
  EXPECT_EQ(count(log, "crTGet: loaded data\\textures\\field1, index is"), 1u) << log;
  // The successful load made the name forget its earlier failure, so the next one is logged again,
  // and once for two tries.
  EXPECT_EQ(count(log, "crTGet: failed to create data\\textures\\field1\n"), 1u) << log;
}

TEST_F(TextureTest, LookupPrefersTheEarlierSearchFolderToTheLowerIndex) {
  WriteTga("data\\common\\hull.tga", 4, 4, 1, 1, 1);
  WriteTga("data\\units\\common\\hull.tga", 4, 4, 2, 2, 2);
  WriteTga("data\\units\\tank\\hull.tga", 4, 4, 3, 3, 3);
  // Loaded from the farthest folder first, the nearest last.
  const int far = crTLoad("data\\common", "hull", 1, -1);
  // crTLoad always makes a new texture from the folder given, which lets the test lay out the
  // slots against the search order.
  const int middle = crTLoad("data\\units\\common", "hull", 1, -1);
  const int near = crTLoad("data\\units\\tank", "hull", 1, -1);
  ASSERT_EQ(far, 0);
  ASSERT_EQ(middle, 1);
  ASSERT_EQ(near, 2);
  // Two copies in one folder: the lower index.
  EXPECT_EQ(crTLoad("data\\units\\tank", "hull", 1, -1), 3);
  EXPECT_EQ(crTGet("data\\units\\tank", "hull", 1), near);
  // The jeep's own folder has no hull. Slot 0 also matches the name, but its folder is searched
  // later, so a plain scan of the table by index would give the wrong texture.
  EXPECT_EQ(crTGet("data\\units\\jeep", "hull", 1), middle);
  EXPECT_EQ(crTGet("data\\units", "hull", 1), middle);  // its own "common" comes first
  EXPECT_EQ(crTGet("data\\maps", "hull", 1), far);
  crTRelease(middle);
  // With the nearer copy gone the search moves on to data\\common and finds the far one, without
  // loading anything.
  EXPECT_EQ(crTGet("data\\units\\jeep", "hull", 1), far);
  // The bump maps look up the same way.
  EXPECT_EQ(crTGetBumpmap("data\\units\\tank", "hull", 1, 0, 1.0f), near);
}

TEST_F(TextureTest, NamesAreStoredWithoutTheirExtension) {
  WriteTga("data\\maps\\grass.tga", 4, 4, 1, 2, 3);
  const int grass = crTGet("data\\maps", "grass.tga", 1);
  ASSERT_GE(grass, 0);
  EXPECT_EQ(crTGetTexture(grass)->name, "grass");
  // crTFind compares with the stored name as it stands and does not strip an extension; crTGet
  // does that before it looks. Letter case is ignored here too.
  EXPECT_EQ(crTFind("data\\maps", "grass.tga"), -1);
  EXPECT_EQ(crTFind("DATA\\MAPS", "Grass"), grass);
  // Textures made in memory are never found by name.
  const int memory = crTCreate(4, 4, 32, 1, 0, 0, 0, -1);
  // The flag keeps textures made in memory out of the search. An empty name is not enough to tell
  // them apart, because a loaded texture can have one too, as the font in
  // LoadTriesTheExtensionsInTurn does.
  EXPECT_FALSE(crTGetTexture(memory)->named);
  EXPECT_EQ(crTFind("", ""), -1);
}

// A texture is cached under its name's key, so asking for it again with or without its extension
// reads no file and takes no new slot: a page that asks for "slider.tga" at every build keeps
// one copy.
TEST_F(TextureTest, ANameWithItsExtensionFindsTheCachedTexture) {
  WriteTga("data\\layout\\slider\\slider.tga", 4, 4, 1, 2, 3);
  WriteTga("data\\maps\\v1.2\\hill.tga", 4, 4, 4, 5, 6);
  const int slider = crTGet("data\\layout\\slider", "slider.tga", 1);
  ASSERT_GE(slider, 0);
  // The name contains a folder with a dot in it. The extension must be looked for after the last
  // backslash, or the name would be cut to v1.
  const int hill = crTGet("data\\maps", "v1.2\\hill", 1);
  ASSERT_GE(hill, 0);
  // A dot in a folder of the name is no extension.
  EXPECT_EQ(crTGetTexture(hill)->name, "v1.2\\hill");
  // Taken after both loads; the lookups below must not change it.
  const int count = Cr().textureCount;
  dir_.Write("data/layout/slider/slider.tga", "no longer a picture");
  dir_.Write("data/maps/v1.2/hill.tga", "no longer a picture");
  CaptureLog();
  struct Ask {
    const char* folder;
    const char* name;
    // The slot that the request must return.
    int index;
  };
  // The spellings differ in letter case, in the extension and in a folder still to be collapsed,
  // and all lead to one of the two cached textures. Their files no longer hold pictures, so a load
  // could not succeed.
  const Ask kAsks[] = {{"data\\layout\\slider", "slider.tga", slider}, {"DATA\\Layout\\Slider", "SLIDER.TGA", slider},
                       {"data\\layout\\slider", "slider", slider},     {"data\\layout\\x\\..\\slider", "slider.tga", slider},
                       {"data\\maps", "v1.2\\hill", hill},             {"data\\maps", "v1.2\\hill.tga", hill}};
  for (const Ask& ask : kAsks) EXPECT_EQ(crTGet(ask.folder, ask.name, 1), ask.index) << ask.folder << " " << ask.name;
  EXPECT_EQ(Cr().textureCount, count);
  EXPECT_EQ(Logged().find("crTGet: loaded"), std::string::npos) << Logged();
  // The bump maps share the key.
  EXPECT_EQ(crTGetBumpmap("data\\layout\\slider", "slider.tga", 1, 0, 1.0f), slider);
}

TEST_F(TextureTest, LoadTriesTheExtensionsInTurn) {
  // A folder path with no name, as the built-in fonts are asked for.
  WriteTga("data\\layout\\font10.tga", 8, 8, 1, 2, 3);
  CaptureLog();
  // With an empty name the extension is added to the folder itself, giving
  // data\\layout\\font10.tga. The whole path is then stored as the folder, and the name stays
  // empty.
  const int font = crTGet("data\\layout\\font10", "", kCrGroupInterface);
  ASSERT_GE(font, 0);
  EXPECT_EQ(crTGetTexture(font)->folder, "data\\layout\\font10");
  EXPECT_EQ(crTGetTexture(font)->name, "");
  EXPECT_EQ(crTFind("data\\layout\\font10", ""), font);
  EXPECT_NE(Logged().find("crTCreateTga: data\\layout\\font10.tga\n"), std::string::npos);
  // Loading needs the display object.
  crShutdown();
  EXPECT_EQ(crTLoad("data\\layout\\font10", "", 1, -1), -1);
}

TEST_F(TextureTest, ReloadKeepsTheIndexAndTheGroup) {
  WriteTga("data\\t\\snow.tga", 4, 4, 200, 200, 200);
  WriteTga("data\\t\\grass.tga", 4, 4, 0, 200, 0);
  // Occupies slot 0, so the texture to be reloaded has an index other than the first.
  ASSERT_GE(crTCreate(4, 4, 32, 1, 0, 0, 0, -1), 0);
  const int grass = crTGet("data\\t", "grass", kCrGroupMissionB);
  ASSERT_EQ(grass, 1);
  // The old texture is released and the new one loaded into the same slot, so holders of the index
  // see the new picture. The group is taken over from the old texture.
  EXPECT_EQ(crTReload(grass, "data\\t", "snow"), grass);
  const CrTexture* t = crTGetTexture(grass);
  EXPECT_EQ(t->name, "snow");
  EXPECT_EQ(t->group, kCrGroupMissionB);
  EXPECT_EQ(LevelTexels(*t, 0)[0] & 0xFFFFFFu, 0xC8C8C8u);
  // Its own folder and name may be passed back in.
  EXPECT_EQ(crTReload(grass, t->folder, t->name), grass);
  EXPECT_EQ(crTReload(500, "data\\t", "snow"), -1);
  EXPECT_EQ(crTReload(-2, "data\\t", "snow"), -1);
  // The old texture is gone before the new file is tried, so a failed reload leaves the slot empty
  // and the index no longer valid.
  EXPECT_EQ(crTReload(grass, "data\\t", "missing"), -1);
  EXPECT_EQ(crTGetTexture(grass), nullptr);
}

TEST_F(TextureTest, PreloadFlagHandsNewTexturesToTheDevice) {
  WriteTga("data\\u\\a.tga", 4, 4, 1, 1, 1);
  WriteTga("data\\u\\b.tga", 4, 4, 1, 1, 1);
  ASSERT_GE(crTGet("data\\u", "a", 1), 0);
  // The flag is off at first, so loading the first texture makes no such call.
  EXPECT_EQ(Log().Count("PreLoad"), 0u);
  Cr().texturePreload = true;
  const int b = crTGet("data\\u", "b", 1);
  ASSERT_GE(b, 0);
  // Setting the flag does not reach back to textures already loaded: one call, for the second
  // texture.
  ASSERT_EQ(Log().Count("PreLoad"), 1u);
  EXPECT_EQ(Log().Last("PreLoad")->args[0], crTGetTexture(b)->surface->ObjectId());
}

TEST_F(TextureTest, TextureFunctionsWaitForTheDisplayObject) {
  // The fixture has already started a renderer, so the context is reset and the start is repeated
  // step by step: initialise, select a device, create it. Lookups and creation return -1 until the
  // last step is done.
  crResetContext();
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  WriteTga("data\\a.tga", 4, 4, 1, 1, 1);
  EXPECT_EQ(crTGet("data", "a", 1), -1);
  EXPECT_EQ(crTCreate(4, 4, 32, 1, 0, 0, 0, -1), -1);
  ASSERT_EQ(crCreateDevice(64, 64, 32, 24, 8, 0, 1), 0);
  // The earlier failure of this name does not stop a later try from loading it.
  EXPECT_EQ(crTGet("data", "a", 1), 0);
}

// ---------------------------------------------------------------- painting by lock

TEST_F(TextureTest, SetPixelWritesTheLockedTexture) {
  Cr().crTextureDepth = 16;
  const int t = crTCreate(4, 4, 16, 1, 0, 0, 1, -1);  // R5G6B5
  ASSERT_GE(t, 0);
  // The codes separate the causes: -1 for an index outside the table, -2 for an empty slot, -3 for
  // a texture that is not locked and -4 for a position outside its sides.
  EXPECT_EQ(crTSetPixel(2048, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(crTSetPixel(-1, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(crTSetPixel(t + 1, 0, 0, 0, 0, 0, 0), -2);
  EXPECT_EQ(crTSetPixel(t, 0, 0, 0, 0, 0, 0), -3);
  ASSERT_EQ(crTLock(t), 0);
  // Locks do not nest; a second one is refused and leaves the first in place.
  EXPECT_EQ(crTLock(t), -2);
  EXPECT_NE(crTGetTexture(t)->lockedPixels, nullptr);
  // Four texels of two bytes make a row of 8 bytes.
  EXPECT_EQ(crTGetTexture(t)->pitch, 8);
  EXPECT_EQ(crTSetPixel(t, 4, 0, 255, 0, 0, 255), -4);
  EXPECT_EQ(crTSetPixel(t, 0, -1, 255, 0, 0, 255), -4);
  EXPECT_EQ(crTSetPixel(t, 3, 2, 255, 128, 64, 255), 0);
  ASSERT_EQ(crTUnlock(t), 0);
  EXPECT_EQ(crTUnlock(t), -2);
  // The position (3, 2) is entry 2 x 4 + 3 = 11, and 255, 128, 64 pack to 0xFC08 in R5G6B5.
  EXPECT_EQ(LevelTexels(*crTGetTexture(t), 0)[2 * 4 + 3], 0xFC08u);
}

// A row written at once holds what the texels written one by one hold; the part beyond the
// texture's sides is left out.
struct RowCase {
  int depth;
  uint32_t kind;
  // May be negative, when the row starts to the left of the texture.
  int x;
  int count;
  int width = 8;  // wide rows: the 2-byte formats' rows are packed eight texels at a time
};

class SetRowTest : public TextureTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SetRowTest, WritesWhatTexelByTexelWrites) {
  const RowCase rc = GetParam();
  Cr().crTextureDepth = rc.depth;
  // Two textures of the same format are written by the two methods and compared as a whole, so a
  // stray write beside the row would show as well.
  const int byRow = crTCreate(rc.width, 4, rc.depth, 1, rc.kind, 0, 1, -1);
  const int byTexel = crTCreate(rc.width, 4, rc.depth, 1, rc.kind, 0, 1, -1);
  ASSERT_GE(byRow, 0);
  ASSERT_GE(byTexel, 0);
  std::vector<uint32_t> row(static_cast<size_t>(rc.count));
  // Each texel differs in every colour channel. In long rows the sum carries into the alpha byte:
  // entry 16 is 0x90122330.
  for (size_t i = 0; i < row.size(); ++i) row[i] = 0x8F000000u + static_cast<uint32_t>(i) * 0x00112233u;
  CrTexture& a = *crTGetTexture(byRow);
  EXPECT_EQ(crTSetRowOf(a, rc.x, 1, row.data(), rc.count), -3);
  ASSERT_EQ(crTLock(byRow), 0);
  ASSERT_EQ(crTLock(byTexel), 0);
  // A row above or below the texture is an error, whereas a row that merely sticks out at the
  // sides is clipped and returns 0.
  EXPECT_EQ(crTSetRowOf(a, rc.x, 4, row.data(), rc.count), -4);
  EXPECT_EQ(crTSetRowOf(a, rc.x, -1, row.data(), rc.count), -4);
  EXPECT_EQ(crTSetRowOf(a, rc.x, 1, row.data(), rc.count), 0);
  for (int i = 0; i < rc.count; ++i) {
    const uint32_t v = row[static_cast<size_t>(i)];
    // Positions outside are refused by crTSetPixelOf and its result is ignored here, so the
    // reference texture is clipped without any code for it in the test.
    crTSetPixelOf(*crTGetTexture(byTexel), rc.x + i, 1, static_cast<int>((v >> 16) & 0xFF),
                  static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF), static_cast<int>(v >> 24));
  }
  ASSERT_EQ(crTUnlock(byRow), 0);
  ASSERT_EQ(crTUnlock(byTexel), 0);
  EXPECT_EQ(LevelTexels(*crTGetTexture(byRow), 0), LevelTexels(*crTGetTexture(byTexel), 0));
}

// Start -3 with 6 texels leaves entries 3 to 5 at columns 0 to 2. Two cases lie wholly outside and
// one row is empty. The wide rows end unevenly for groups of eight: 37 is 4 x 8 + 5, start 3
// leaves 34 texels, and start -5 leaves 25. The last one is two full groups beginning at column 1.
INSTANTIATE_TEST_SUITE_P(Rows, SetRowTest,
                         ::testing::Values(RowCase{16, 0, 0, 8}, RowCase{16, 2, 2, 3}, RowCase{32, 2, -3, 6},
                                           RowCase{32, 0, 5, 9}, RowCase{24, 0, -2, 12}, RowCase{32, 2, 8, 2},
                                           RowCase{16, 2, -4, 3}, RowCase{16, 0, 3, 0}, RowCase{16, 0, 0, 37, 37},
                                           RowCase{16, 2, 3, 40, 37}, RowCase{16, 1, -5, 30, 29},
                                           RowCase{16, 2, 1, 16, 24}));

TEST_F(TextureTest, RebuildingMipLevelsAveragesInTheTexturesOwnFormat) {
  Cr().crTextureDepth = 16;
  const int t = crTCreate(4, 4, 16, 2, 0, 0, 1, -1);  // R5G6B5, levels 4x4 and 2x2
  ASSERT_GE(t, 0);
  ASSERT_EQ(crTLock(t), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Red and green form a checkerboard, so each 2 x 2 block has two bright texels and two dark
      // ones.
      const bool bright = (x + y) % 2 == 0;
      ASSERT_EQ(crTSetPixel(t, x, y, bright ? 255 : 0, bright ? 255 : 0, x < 2 ? 248 : 0, 255), 0);
    }
  }
  ASSERT_EQ(crTUnlock(t), 0);
  ClearLog();
  // Without a picture the lower levels are rebuilt from the texture's own top level, which is what
  // a texture painted by lock needs.
  ASSERT_EQ(crTUpload(t, nullptr), 0);
  // One lock reads level 0 and the other writes level 1; the top level must not be changed, so its
  // lock is read-only.
  EXPECT_EQ(Log().Count("Lock"), 2u);
  EXPECT_EQ(Log().Find("Lock")[0]->args[1] & kLockReadOnly, kLockReadOnly);
  const std::vector<uint32_t> level1 = LevelTexels(*crTGetTexture(t), 1);
  ASSERT_EQ(level1.size(), 4u);
  // Red: (248 + 0 + 0 + 248) / 4 = 124 -> 0b01111; green (252 x 2) / 4 = 126 -> 0b011111;
  // blue 248 on the left half, 0 on the right.
  const uint32_t left = (15u << 11) | (31u << 5) | 31u, right = (15u << 11) | (31u << 5);
  EXPECT_EQ(level1, (std::vector<uint32_t>{left, right, left, right}));
  // Lock failures are reported.
  backend_->InjectFailure({"Lock", kErrSurfaceBusy, 1, 1, nullptr});
  // The injected failure lets one lock pass, so it is the write to level 1 that fails.
  EXPECT_EQ(crTUpload(t, nullptr), -3);
  EXPECT_EQ(crTUpload(999, nullptr), -1);
}

TEST_F(TextureTest, BoxFilterFloorsUnsignedAndSignedBytes) {
  const int rgba = crTCreate(4, 4, 32, 1, 2, 0, 0, -1);  // A8R8G8B8, levels 4x4 and 2x2
  ASSERT_GE(rgba, 0);
  std::vector<uint32_t> pixels(16, 0);
  pixels[0] = 0x01010101;  // the top-left block: 1, 2, 1, 2 in every channel
  pixels[1] = 0x02020202;
  pixels[4] = 0x01010101;
  pixels[5] = 0x02020202;
  // A block of largest values sums to 1020 per channel. The sum must not spill into the next
  // channel, and its mean is 255 again.
  pixels[2] = pixels[3] = pixels[6] = pixels[7] = 0xFFFFFFFF;
  ASSERT_EQ(crTUpload(rgba, pixels.data()), 0);
  // The first block sums to 6 per channel, and 6 / 4 rounds down to 1.
  EXPECT_EQ(LevelTexels(*crTGetTexture(rgba), 1), (std::vector<uint32_t>{0x01010101, 0xFFFFFFFF, 0, 0}));

  const int bump = crTCreate(4, 4, 32, 1, kCrKindBump, 0, 0, -1);  // X8L8V8U8
  ASSERT_GE(bump, 0);
  // du bytes -1, 0, 0, 0 -> floor(-1 / 4) = -1; dv 1, 1, 1, 0 -> 0.
  std::vector<uint32_t> slopes(16, 0);
  // In the picture du is the red byte and dv the green one, so this is du = -1, dv = 1.
  slopes[0] = 0x00FF0100;
  slopes[1] = 0x00000100;
  slopes[4] = 0x00000100;
  ASSERT_EQ(crTUpload(bump, slopes.data()), 0);
  const std::vector<uint32_t> level1 = LevelTexels(*crTGetTexture(bump), 1);
  ASSERT_EQ(level1.size(), 4u);
  // Division that cuts towards zero would give du = 0, and reading the byte as unsigned would give
  // 255 / 4 = 63.
  EXPECT_EQ(level1[0], 0x000000FFu);  // du -1 in the low byte, dv 0
  EXPECT_EQ(level1[1], 0u);
}

// Every level of an upload in each texture format: the texels of the top level are the picture
// packed texel by texel, those of the next level the floor of each 2 x 2 block's mean per 8-bit
// channel (signed for du/dv bytes), packed the same way.
struct UploadCase {
  uint32_t kind;
  int depth;
  PixelFormat format;
};

class UploadLevelsTest : public TextureTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadLevelsTest, PacksEachTexelAndAveragesEachBlock) {
  const UploadCase uc = GetParam();
  // Nothing is forced, so the depth of the case decides the format, which is confirmed before the
  // texels are compared.
  Cr().crTextureDepth = -1;
  const int index = crTCreate(8, 8, uc.depth, 1, uc.kind, 0, 0, -1);
  ASSERT_GE(index, 0);
  const CrTexture* t = crTGetTexture(index);
  ASSERT_EQ(t->format.format, uc.format);
  std::vector<uint32_t> picture(64);
  // A fixed start value gives the same picture on each run; the 32-bit arithmetic wraps as
  // unsigned numbers are defined to.
  uint32_t seed = 0x9E3779B9u;
  for (uint32_t& p : picture) {
    seed = seed * 1664525u + 1013904223u;
    p = seed;
  }
  // These four entries are the top-left 2 x 2 block of an 8-wide picture. As unsigned bytes they
  // sum to 893, mean 223; as signed bytes to -131, mean -33.
  picture[0] = 0xFFFFFFFFu;  // the first block: every byte at its largest, and at its smallest
  picture[1] = 0xFFFFFFFFu;
  picture[8] = 0xFFFFFFFFu;
  picture[9] = 0x80808080u;
  ASSERT_EQ(crTUpload(index, picture.data()), 0);

  std::vector<uint32_t> top;
  // The top level is compared for each texel, so a shortcut that handles several at once must
  // agree with packing them singly.
  for (uint32_t p : picture) top.push_back(crPackTexel(t->format, p));
  EXPECT_EQ(LevelTexels(*t, 0), top);

  // For a bump texture the loop below reads all four bytes of a texel as signed, the luminance
  // byte included.
  const bool signedBytes = uc.kind == kCrKindBump;
  std::vector<uint32_t> next;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint32_t block[4] = {picture[(2 * y) * 8 + 2 * x], picture[(2 * y) * 8 + 2 * x + 1],
                                 picture[(2 * y + 1) * 8 + 2 * x], picture[(2 * y + 1) * 8 + 2 * x + 1]};
      uint32_t mean = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int sum = 0;
        for (uint32_t v : block) {
          const uint32_t byte = (v >> shift) & 0xFFu;
          sum += signedBytes ? static_cast<int8_t>(byte) : static_cast<int>(byte);
        }
        // C++ division cuts towards zero, so a negative sum is turned positive and rounded up:
        // -131 becomes -((131 + 3) / 4) = -33. A sum of -4 still gives -1.
        const int floor = sum >= 0 ? sum / 4 : -((-sum + 3) / 4);
        mean |= (static_cast<uint32_t>(floor) & 0xFFu) << shift;
      }
      // The mean is formed from the 8-bit picture and packed afterwards. Averaging texels already
      // packed would lose the low bits that can change the result.
      next.push_back(crPackTexel(t->format, mean));
    }
  }
  EXPECT_EQ(LevelTexels(*t, 1), next);
}

INSTANTIATE_TEST_SUITE_P(Formats, UploadLevelsTest,
                         ::testing::Values(UploadCase{2, 32, FormatA8R8G8B8()}, UploadCase{0, 32, FormatX8R8G8B8()},
                                           UploadCase{0, 24, FormatR8G8B8()}, UploadCase{0, 16, FormatR5G6B5()},
                                           UploadCase{2, 16, FormatA4R4G4B4()},
                                           UploadCase{kCrKindBump, 32, FormatX8L8V8U8()},
                                           UploadCase{kCrKindBump, 16, FormatV8U8()}));

// The arguments are the index, the texels, the level and the face, where bit 0x10000 marks a face
// number. Each wrong argument has its own code, and -3 reports a failed lock.
TEST_F(TextureTest, WriteLevelCodes) {
  const int t = crTCreate(8, 8, 32, 1, 2, 0, 0, -1);  // levels 8, 4, 2
  ASSERT_GE(t, 0);
  std::vector<uint32_t> texels(64, 0xFF00FF00u);
  EXPECT_EQ(crTWriteLevel(-1, texels.data(), 0, 0), -1);
  EXPECT_EQ(crTWriteLevel(77, texels.data(), 0, 0), -1);
  // The chain of an 8 x 8 texture has levels 0 to 2, so 3 is the first that does not exist.
  EXPECT_EQ(crTWriteLevel(t, texels.data(), 3, 0), -2);
  EXPECT_EQ(crTWriteLevel(t, texels.data(), 0, 0x10001), -21);  // no faces on a plain texture
  EXPECT_EQ(crTWriteLevel(t, texels.data(), 0, 0x10006), -21);
  EXPECT_EQ(crTWriteLevel(t, texels.data(), 2, 0x10000), 0);    // face 0 is the texture itself
  // Level 2 has 2 x 2 texels, so four are taken from the larger buffer.
  EXPECT_EQ(LevelTexels(*crTGetTexture(t), 2), std::vector<uint32_t>(4, 0xFF00FF00u));
  backend_->InjectFailure({"Lock", kErrSurfaceBusy, 0, 1, nullptr});
  EXPECT_EQ(crTWriteLevel(t, texels.data(), 0, 0), -3);
}

}  // namespace
}  // namespace kvz
