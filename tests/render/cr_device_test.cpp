// The renderer's device side on the recording back end: the driver list as enumeration builds
// it, the capability cache cr_cache.bin (round trip, byte layout, damaged and foreign files),
// the choice of depth-buffer format, and device creation with a code for every failing step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::RendererTest;

gfx::DeviceDescription TwoDrivers() {
  gfx::DeviceDescription d = gfx::DefaultDeviceDescription();
  gfx::DriverSpec& primary = d.drivers[0];
  primary.modes = {{640, 480, {8, 16, 24, 32}, {60, 75}}, {800, 600, {16}, {0}}};
  primary.devices[0].zBufferFormats = {gfx::FormatZ(16, 0), gfx::FormatZ(24, 8)};
  primary.devices[0].textureFormats = {gfx::FormatR5G6B5(), gfx::FormatA8R8G8B8()};
  // A software device: no hardware rasterisation, so never listed.
  gfx::DeviceSpec software = primary.devices[0];
  software.name = "RGB Emulation";
  software.desc.devCaps &= ~gfx::kDevCapsHwRasterization;
  software.desc.deviceGuid.data1 = 77;
  primary.devices.push_back(software);

  gfx::DriverSpec card = primary;
  card.hasGuid = true;
  card.guid.data1 = 0x1234;
  card.name = "card";
  card.description = "Add-on 3D card";
  card.devices = {software};
  card.devices[0].desc.devCaps |= gfx::kDevCapsHwRasterization;
  card.devices[0].name = "Card HAL";

  gfx::DriverSpec dead = primary;
  dead.hasGuid = true;
  dead.guid.data1 = 0x9999;
  dead.name = "dead";
  dead.devices = {software};  // no hardware device: the driver is dropped
  d.drivers = {primary, card, dead};
  return d;
}

std::vector<uint32_t> ZDepths(const CrDeviceInfo& d) {
  std::vector<uint32_t> out;
  for (const CrPixelFormat& f : d.zBufferFormats) out.push_back(f.zBufferBitDepth * 100 + f.stencilBitDepth);
  return out;
}

// The list TwoDrivers gives, as the description says it must come out: drivers and every list
// in reverse order of reporting, the driver without a hardware device dropped, modes of 8 and 24
// bits left out and one mode per size.
void ExpectTwoDriversList(const CrDriverList& list) {
  ASSERT_EQ(list.size(), 2u);  // the driver without a hardware device is dropped
  EXPECT_EQ(list[0].name, "card");  // reported last, listed first
  EXPECT_EQ(list[0].description, "Add-on 3D card");
  EXPECT_TRUE(list[0].hasGuid);
  EXPECT_EQ(list[0].guid.data1, 0x1234u);
  ASSERT_EQ(list[0].devices.size(), 1u);
  EXPECT_EQ(list[0].devices[0].name, "Card HAL");
  EXPECT_EQ(list[0].devices[0].desc.deviceGuid.data1, 77u);
  EXPECT_EQ(list[1].name, "Display 1");
  EXPECT_EQ(list[1].description, "primary display");
  EXPECT_FALSE(list[1].hasGuid);
  EXPECT_EQ(list[1].GuidPointer(), nullptr);
  ASSERT_EQ(list[1].devices.size(), 1u);  // the software device is not listed
  for (const CrDriverInfo& driver : list) {
    SCOPED_TRACE(driver.name);
    const CrDeviceInfo& hal = driver.devices[0];
    EXPECT_EQ(ZDepths(hal), (std::vector<uint32_t>{2408, 1600}));
    ASSERT_EQ(hal.textureFormats.size(), 2u);
    EXPECT_EQ(hal.textureFormats[0].format, gfx::FormatA8R8G8B8());
    EXPECT_EQ(hal.textureFormats[1].format, gfx::FormatR5G6B5());
    ASSERT_EQ(hal.modes.size(), 2u);
    EXPECT_EQ(hal.modes[0].width, 800);
    EXPECT_EQ(hal.modes[0].height, 600);
    EXPECT_EQ(hal.modes[0].bitDepths, (std::vector<uint32_t>{16}));
    EXPECT_EQ(hal.modes[0].refreshRates, (std::vector<uint32_t>{0}));
    EXPECT_EQ(hal.modes[1].width, 640);
    EXPECT_EQ(hal.modes[1].height, 480);
    EXPECT_EQ(hal.modes[1].bitDepths, (std::vector<uint32_t>{32, 16}));
    EXPECT_EQ(hal.modes[1].refreshRates, (std::vector<uint32_t>{75, 60}));
  }
  EXPECT_EQ(list[1].devices[0].name, "OpenGL 3.3 core");
  EXPECT_EQ(list[1].devices[0].desc.deviceGuid, gfx::HardwareDeviceGuid());
}

TEST_F(RendererTest, EnumerationListsHardwareDevicesInReverseOrder) {
  UseBackend(TwoDrivers());
  ASSERT_EQ(crInit(nullptr, 0), 0);
  ExpectTwoDriversList(crGetDriverList());
  // The texture formats come from a test device in a full-screen 640 x 480 x 16 mode, and the
  // display is given back afterwards.
  EXPECT_GE(Log().Count("EnumTextureFormats"), 2u);
  const gfx::Call* last = Log().Last("SetCooperativeLevel");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->args[1], gfx::kCoopNormal);
}

TEST_F(RendererTest, ListOfADescriptionHoldsWhatItsBackEndReports) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverList before = crGetDriverList();
  ClearLog();
  ExpectTwoDriversList(crDriverListOf(TwoDrivers()));
  // The back end in use was not asked, and the renderer's own list stays.
  EXPECT_EQ(gfx::CurrentBackend(), backend_.get());
  EXPECT_TRUE(Log().calls().empty());
  ASSERT_EQ(crGetDriverList().size(), before.size());
  EXPECT_EQ(crGetDriverList()[0].name, before[0].name);
  EXPECT_EQ(crGetDriverList()[0].devices.size(), before[0].devices.size());
}

TEST_F(RendererTest, SecondStartReadsTheCacheWithoutEnumerating) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  ASSERT_TRUE(dir_.Exists(kCrCacheFile));
  const std::string written = dir_.Read(kCrCacheFile);
  EXPECT_EQ(written, crWriteDriverCache());

  crResetContext();
  ClearLog();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  for (const char* enumeration : {"EnumDevices", "EnumDisplayModes", "EnumZBufferFormats", "EnumTextureFormats"}) {
    EXPECT_EQ(Log().Count(enumeration), 0u) << enumeration;
  }
  EXPECT_GE(Log().Count("GetDeviceIdentifier"), 1u);  // the drivers are still asked who they are
  EXPECT_EQ(crWriteDriverCache(), written);
  ASSERT_EQ(crGetDriverList().size(), 1u);
  const CrDeviceInfo& hal = crGetDriverList()[0].devices.at(0);
  EXPECT_EQ(hal.desc.deviceGuid, gfx::HardwareDeviceGuid());
  EXPECT_EQ(ZDepths(hal), (std::vector<uint32_t>{2408, 2400, 1600}));
  // The list from the cache serves device creation as well as an enumerated one.
  ASSERT_EQ(crSelectDevice(&crGetDriverList()[0], &hal), 0);
  EXPECT_EQ(crCreateDevice(640, 480, 32, 24, 8, 0, 1), 0);
}

TEST_F(RendererTest, ChangedDriverIdentifierEnumeratesAndRewritesTheCache) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const std::string before = dir_.Read(kCrCacheFile);

  gfx::DeviceDescription updated = gfx::DefaultDeviceDescription();
  updated.drivers[0].identifier.driverVersion = 42;
  updated.drivers[0].modes.push_back({2560, 1440, {32}, {144}});
  crResetContext();
  UseBackend(updated);
  ASSERT_EQ(crInit(nullptr, 0), 0);
  EXPECT_GE(Log().Count("EnumDevices"), 1u);
  const std::string after = dir_.Read(kCrCacheFile);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, crWriteDriverCache());
  EXPECT_EQ(crGetDriverList()[0].devices[0].modes.front().width, 2560);
}

TEST_F(RendererTest, ForceNeverReadsTheCacheButRewritesIt) {
  // A cache of the same machine that lists a mode the driver no longer has: an ordinary start
  // trusts it, a forced one enumerates and writes what it found.
  gfx::DeviceDescription older = gfx::DefaultDeviceDescription();
  older.drivers[0].modes.push_back({3000, 2000, {32}, {0}});
  UseBackend(older);
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const std::string olderCache = dir_.Read(kCrCacheFile);

  crResetContext();
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  EXPECT_EQ(Log().Count("EnumDevices"), 0u);
  EXPECT_EQ(crGetDriverList()[0].devices[0].modes.front().width, 3000);

  crResetContext();
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 1), 0);
  EXPECT_GE(Log().Count("EnumDevices"), 1u);
  EXPECT_NE(crGetDriverList()[0].devices[0].modes.front().width, 3000);
  EXPECT_NE(dir_.Read(kCrCacheFile), olderCache);
  EXPECT_EQ(dir_.Read(kCrCacheFile), crWriteDriverCache());
}

// ---------------------------------------------------------------- layout

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s.at(at + static_cast<size_t>(i)));
  return v;
}

TEST_F(RendererTest, CacheFileHasTheRecordSizesFieldByField) {
  gfx::DeviceDescription d = gfx::DefaultDeviceDescription();
  d.drivers[0].modes = {{1024, 768, {16, 32}, {60, 85}}};
  d.drivers[0].devices[0].zBufferFormats = {gfx::FormatZ(16, 0), gfx::FormatZ(24, 8)};
  d.drivers[0].devices[0].textureFormats = {gfx::FormatR5G6B5(), gfx::FormatA4R4G4B4(), gfx::FormatA8R8G8B8()};
  UseBackend(d);
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const std::string f = dir_.Read(kCrCacheFile);
  // 8 + 920 + 1072 + 4 + 768 + 4 + 2 x 36 + 4 + 3 x 36 + 4 + 24 + 4 + 2 x 4 + 4 + 2 x 4
  ASSERT_EQ(f.size(), 3012u);
  EXPECT_EQ(U32At(f, 0), 0x00010000u);
  EXPECT_EQ(U32At(f, 4), 1u);
  EXPECT_EQ(U32At(f, 8 + 24), 0u);  // the primary driver has no GUID
  EXPECT_EQ(U32At(f, 8 + 28), 380u);
  EXPECT_EQ(f.substr(8 + 408, 10), std::string("Display 1\0", 10));
  EXPECT_EQ(f.substr(8 + 664, 16), std::string("primary display\0", 16));
  EXPECT_EQ(f.substr(928, 7), std::string("opengl\0", 7));  // the identifier follows the record,
  EXPECT_EQ(U32At(f, 928 + 1068), 2u);                      // its unused last word the layout
  EXPECT_EQ(U32At(f, 2000), 1u);                            // one device
  // Its description from byte 12 of the record: the device GUID at 208, the clip-plane count
  // after it, then the vertex-processing capabilities and 16 reserved bytes.
  const gfx::Guid guid = gfx::HardwareDeviceGuid();
  EXPECT_EQ(U32At(f, 2004 + 208), guid.data1);
  EXPECT_EQ(U32At(f, 2004 + 212), guid.data2 | (uint32_t{guid.data3} << 16));
  EXPECT_EQ(f.substr(2004 + 216, 8), std::string(reinterpret_cast<const char*>(guid.data4), 8));
  EXPECT_EQ(U32At(f, 2004 + 224), 6u);                      // six clip planes, no blend matrices
  EXPECT_EQ(f.substr(2004 + 232, 16), std::string(16, '\0'));
  EXPECT_EQ(f.substr(2004 + 256, 16), std::string("OpenGL 3.3 core\0", 16));
  EXPECT_EQ(U32At(f, 2772), 2u);               // z-buffer formats, in list order
  EXPECT_EQ(U32At(f, 2776 + 12), 24u);         // the later one first: 24 bits ...
  EXPECT_EQ(U32At(f, 2776 + 16), 8u);          // ... with 8 of stencil
  EXPECT_EQ(U32At(f, 2848), 3u);               // texture formats
  EXPECT_EQ(U32At(f, 2960), 1u);               // modes
  EXPECT_EQ(U32At(f, 2964), 1024u);
  EXPECT_EQ(U32At(f, 2968), 768u);
  EXPECT_EQ(U32At(f, 2988), 2u);
  EXPECT_EQ(U32At(f, 2992), 85u);
  EXPECT_EQ(U32At(f, 2996), 60u);
  EXPECT_EQ(U32At(f, 3000), 2u);
  EXPECT_EQ(U32At(f, 3004), 32u);
  EXPECT_EQ(U32At(f, 3008), 16u);
}

TEST_F(RendererTest, ACacheOfTheEarlierDeviceLayoutIsRebuiltAsAForeignOneIs) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const std::string good = dir_.Read(kCrCacheFile);
  ASSERT_GE(good.size(), 2772u);  // up to the first device's lists

  // The same machine's file as the earlier layout wrote it: the identifier exactly as the driver
  // reports it, and the device GUID with the fields after it 12 bytes further on in the record.
  std::string old = good;
  uint8_t id[gfx::kDeviceIdentifierRecordSize];
  gfx::WriteDeviceIdentifier(gfx::DefaultDeviceDescription().drivers[0].identifier, id);
  old.replace(928, sizeof id, std::string(reinterpret_cast<const char*>(id), sizeof id));
  const size_t record = 2004;
  old.replace(record + 208, 40, std::string(40, '\0'));
  old.replace(record + 220, 16, good.substr(record + 208, 16));  // the GUID
  old.replace(record + 236, 8, good.substr(record + 224, 8));    // clip planes to processing caps
  dir_.Write(kCrCacheFile, old);

  crResetContext();
  ClearLog();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  EXPECT_GE(Log().Count("EnumDevices"), 1u);
  EXPECT_EQ(dir_.Read(kCrCacheFile), good);
  ASSERT_EQ(crGetDriverList().size(), 1u);
  EXPECT_EQ(crGetDriverList()[0].devices.at(0).desc.deviceGuid, gfx::HardwareDeviceGuid());
}

// ---------------------------------------------------------------- damaged caches

struct Damage {
  const char* what;
  size_t at;          // byte to change, or the length to cut the file to
  uint32_t value;     // new 32-bit value at `at`
  bool truncate;
  bool append;
};

class DamagedCacheTest : public RendererTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCacheTest, IsIgnoredAndRebuilt) {
  const Damage dmg = GetParam();
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const std::string good = dir_.Read(kCrCacheFile);
  std::string bad = good;
  if (dmg.truncate) {
    bad.resize(dmg.at);
  } else if (dmg.append) {
    bad += "junk";
  } else {
    for (int i = 0; i < 4; ++i) bad[dmg.at + static_cast<size_t>(i)] = static_cast<char>(dmg.value >> (8 * i));
  }
  dir_.Write(kCrCacheFile, bad);

  crResetContext();
  ClearLog();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  EXPECT_GE(Log().Count("EnumDevices"), 1u) << dmg.what;
  EXPECT_EQ(dir_.Read(kCrCacheFile), good) << dmg.what;
  ASSERT_EQ(crGetDriverList().size(), 1u);
  EXPECT_EQ(crGetDriverList()[0].devices.size(), 1u);
}

// Offsets in the default description's file: driver record at 8, identifier at 928, device
// count at 2000, device record at 2004, z-format count at 2772.
INSTANTIATE_TEST_SUITE_P(
    Cache, DamagedCacheTest,
    ::testing::Values(Damage{"empty", 0, 0, true, false}, Damage{"header only", 8, 0, true, false},
                      Damage{"cut in the identifier", 1500, 0, true, false},
                      Damage{"cut in a list", 2790, 0, true, false},
                      Damage{"trailing bytes", 0, 0, false, true}, Damage{"other version", 0, 0x00020000u, false, false},
                      Damage{"a million drivers", 4, 1000000u, false, false},
                      Damage{"a billion devices", 2000, 1000000000u, false, false},
                      Damage{"huge z list", 2772, 0x7FFFFFFFu, false, false},
                      Damage{"changed driver", 928 + 520, 0xDEADBEEFu, false, false},
                      Damage{"foreign caps record", 8 + 28, 12u, false, false}),
    [](const ::testing::TestParamInfo<Damage>& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST_F(RendererTest, LastByteMissingIsRejected) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  std::string cache = dir_.Read(kCrCacheFile);
  cache.pop_back();
  EXPECT_FALSE(crReadDriverCache(cache));
  EXPECT_TRUE(crGetDriverList().empty());
  cache = dir_.Read(kCrCacheFile);
  EXPECT_TRUE(crReadDriverCache(cache));
  // A file of no drivers is sound and gives an empty list.
  EXPECT_TRUE(crReadDriverCache(std::string("\0\0\1\0\0\0\0\0", 8)));
  EXPECT_TRUE(crGetDriverList().empty());
}

TEST_F(RendererTest, UnwritableCacheIsSkipped) {
  UseBackend();
  dir_.Write("cr_cache.bin/blocker", "a folder where the file would go");
  EXPECT_EQ(crInit(nullptr, 0), 0);
  EXPECT_EQ(crGetDriverList().size(), 1u);
}

// ---------------------------------------------------------------- device creation

struct ZCase {
  std::vector<std::pair<uint32_t, uint32_t>> formats;  // in reported order
  uint32_t maxZ;
  uint32_t maxStencil;
  int result;
  uint32_t z;
  uint32_t stencil;
};

class ZChoiceTest : public RendererTest, public ::testing::WithParamInterface<ZCase> {};

TEST_P(ZChoiceTest, DeepestFormatWithinTheMaxima) {
  const ZCase zc = GetParam();
  gfx::DeviceDescription d = gfx::DefaultDeviceDescription();
  d.drivers[0].devices[0].zBufferFormats.clear();
  // Reported in reverse, so that the list holds them in the order of the case.
  for (auto it = zc.formats.rbegin(); it != zc.formats.rend(); ++it) {
    d.drivers[0].devices[0].zBufferFormats.push_back(gfx::FormatZ(it->first, it->second));
  }
  UseBackend(d);
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  ClearLog();
  EXPECT_EQ(crCreateDevice(640, 480, 32, zc.maxZ, zc.maxStencil, 0, 1), zc.result);
  if (zc.result != 0) {
    EXPECT_TRUE(Log().calls().empty()) << "the display was touched";
    EXPECT_EQ(Cr().device.get(), nullptr);
    return;
  }
  EXPECT_EQ(Cr().zBufferFormat.zBufferBitDepth, zc.z);
  EXPECT_EQ(Cr().zBufferFormat.stencilBitDepth, zc.stencil);
  const gfx::Call* z = Log().Find("CreateSurface").at(2);  // primary, back buffer, then the z-buffer
  EXPECT_EQ(z->args[1], gfx::kCapsZBuffer | gfx::kCapsVideoMemory);
  EXPECT_EQ(z->args[6], zc.z);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ZChoiceTest,
    ::testing::Values(ZCase{{{24, 0}, {16, 8}}, 24, 8, 0, 24, 0}, ZCase{{{16, 8}, {24, 0}}, 24, 8, 0, 16, 8},
                      ZCase{{{16, 0}, {24, 0}, {24, 8}}, 24, 8, 0, 24, 8},
                      ZCase{{{16, 0}, {24, 0}, {24, 8}}, 24, 0, 0, 24, 0},
                      ZCase{{{16, 0}, {24, 0}, {24, 8}}, 16, 0, 0, 16, 0},
                      ZCase{{{24, 0}, {24, 0}}, 32, 8, 0, 24, 0}, ZCase{{{24, 8}}, 32, 0, -1, 0, 0},
                      ZCase{{{32, 0}}, 24, 8, -1, 0, 0}, ZCase{{}, 32, 8, -1, 0, 0}));

TEST_F(RendererTest, WindowedCreationCallStream) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  ClearLog();
  ASSERT_EQ(crCreateDevice(800, 600, 32, 24, 8, 0, 1), 0);
  EXPECT_EQ(Log().Methods(),
            (std::vector<std::string>{"DirectDrawCreateEx", "QueryDirect3D", "GetCaps", "SetCooperativeLevel",
                                      "CreateSurface", "CreateSurface", "CreateClipper", "SetHWnd", "SetClipper",
                                      "CreateSurface", "AddAttachedSurface", "CreateDevice", "SetViewport",
                                      "SetRenderState", "SetRenderState", "Blt"}));
  EXPECT_EQ(Log().Find("SetCooperativeLevel")[0]->args[1], gfx::kCoopNormal | gfx::kCoopFpuSetup);
  EXPECT_EQ(Log().Find("CreateSurface")[0]->args[1], gfx::kCapsPrimarySurface);
  EXPECT_EQ(Log().Find("CreateSurface")[1]->args[1], gfx::kCaps3DDevice | gfx::kCapsOffscreenPlain);
  EXPECT_EQ(RenderStatesSet(), (std::vector<std::pair<uint32_t, uint32_t>>{{gfx::kRsLighting, 0},
                                                                            {gfx::kRsColorVertex, 0}}));
  const gfx::Call* vp = Log().Last("SetViewport");
  EXPECT_EQ(vp->args, (std::vector<uint64_t>{0, 0, 800, 600}));
  EXPECT_EQ(crIsWindowed(), 1);
  EXPECT_NE(crGetPrimarySurface(), nullptr);
  EXPECT_EQ(Cr().screenWidth, 800);
  EXPECT_EQ(Cr().clearColor, 0x00FF0000u);
  EXPECT_FLOAT_EQ(Cr().smoothOffsetX, 0.3f / 800.0f);
  EXPECT_EQ(Cr().selectedDriver->caps.size, 380u);
}

TEST_F(RendererTest, FullScreenCreationCallStream) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  ClearLog();
  // The flip chain in video memory is refused once: the retry without it succeeds.
  backend_->InjectFailure({"CreateSurface", gfx::kErrOutOfVideoMemory, 0, 1, [](const gfx::Call& c) {
                             return (c.args[1] & gfx::kCapsFlip) && (c.args[1] & gfx::kCapsVideoMemory);
                           }});
  ASSERT_EQ(crCreateDevice(1024, 768, 16, 24, 8, 60, 0), 0);
  EXPECT_EQ(Log().Methods(),
            (std::vector<std::string>{"DirectDrawCreateEx", "QueryDirect3D", "GetCaps", "SetCooperativeLevel",
                                      "SetDisplayMode", "CreateSurface", "CreateSurface", "GetAttachedSurface",
                                      "CreateSurface", "AddAttachedSurface", "CreateDevice", "SetViewport",
                                      "SetRenderState", "SetRenderState", "Blt", "Blt"}));
  EXPECT_EQ(Log().Find("SetCooperativeLevel")[0]->args[1],
            gfx::kCoopFullscreen | gfx::kCoopExclusive | gfx::kCoopFpuSetup);
  EXPECT_EQ(Log().Find("SetDisplayMode")[0]->args, (std::vector<uint64_t>{1024, 768, 16, 60, 0}));
  EXPECT_EQ(crIsWindowed(), 0);
}

struct FailCase {
  const char* method;
  uint32_t capsBit;  // CreateSurface: the capability that names the surface
  int windowed;
  int code;
  int32_t count = 1;
};

class CreateFailureTest : public RendererTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CreateFailureTest, ReturnsTheStepCodeAndKeepsNothing) {
  const FailCase fc = GetParam();
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  gfx::FailureRule rule{fc.method, gfx::kErrGeneric, 0, fc.count, nullptr};
  if (fc.capsBit) {
    const uint32_t bit = fc.capsBit;
    rule.match = [bit](const gfx::Call& c) { return (c.args[1] & bit) != 0; };
  }
  backend_->InjectFailure(rule);
  EXPECT_EQ(crCreateDevice(640, 480, 32, 24, 8, 0, fc.windowed), fc.code);
  EXPECT_EQ(Cr().device.get(), nullptr);
  EXPECT_EQ(Cr().primarySurface.get(), nullptr);
  EXPECT_EQ(Cr().directDraw.get(), nullptr);
  // The display is given back, and the next attempt starts clean.
  backend_->ClearFailures();
  EXPECT_EQ(crCreateDevice(640, 480, 32, 24, 8, 0, fc.windowed), 0);
  EXPECT_NE(Cr().device.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CreateFailureTest,
    ::testing::Values(FailCase{"DirectDrawCreateEx", 0, 1, -2}, FailCase{"QueryDirect3D", 0, 1, -3},
                      FailCase{"SetCooperativeLevel", 0, 1, -4}, FailCase{"SetCooperativeLevel", 0, 0, -4},
                      FailCase{"CreateSurface", gfx::kCapsPrimarySurface, 1, -5},
                      FailCase{"CreateSurface", gfx::kCapsOffscreenPlain, 1, -6}, FailCase{"CreateClipper", 0, 1, -7},
                      FailCase{"SetHWnd", 0, 1, -8}, FailCase{"SetClipper", 0, 1, -9},
                      FailCase{"SetDisplayMode", 0, 0, -10}, FailCase{"CreateSurface", gfx::kCapsFlip, 0, -11, 2},
                      FailCase{"GetAttachedSurface", 0, 0, -12}, FailCase{"CreateSurface", gfx::kCapsZBuffer, 1, -14},
                      FailCase{"CreateSurface", gfx::kCapsZBuffer, 0, -14}, FailCase{"AddAttachedSurface", 0, 1, -15},
                      FailCase{"CreateDevice", 0, 1, -16}, FailCase{"CreateDevice", 0, 0, -16}));

TEST_F(RendererTest, FailedFullScreenCreationGivesTheDisplayBack) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  backend_->InjectFailure({"CreateDevice", gfx::kErrGeneric, 0, 1, nullptr});
  ClearLog();
  EXPECT_EQ(crCreateDevice(640, 480, 32, 24, 8, 0, 0), kCrDeviceCreate);
  ASSERT_GE(Log().Count("RestoreDisplayMode"), 1u);
  EXPECT_EQ(Log().Last("SetCooperativeLevel")->args[1], gfx::kCoopNormal);
}

TEST_F(RendererTest, SelectDeviceTakesOnlyPairsOfTheList) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  CrDriverInfo copy = driver;
  EXPECT_EQ(crSelectDevice(&copy, &copy.devices[0]), -1);
  EXPECT_EQ(crSelectDevice(&driver, nullptr), -1);
  EXPECT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  EXPECT_EQ(Cr().selectedDevice, &driver.devices[0]);
  EXPECT_EQ(Cr().textureFormats.size(), driver.devices[0].textureFormats.size());
}

TEST_F(RendererTest, ShutdownReleasesEverything) {
  StartRenderer();
  const int texture = crTCreate(64, 64, 32, 1, 2, 0, 0, -1);
  ASSERT_GE(texture, 0);
  crSetTexture(texture, 0);
  const int ring = crCreateBufferRing(2, 0x142, 100, 4, 300);
  ASSERT_GE(ring, 0);
  CaptureLog();
  ClearLog();
  EXPECT_EQ(crShutdown(), 0);
  EXPECT_EQ(Log().Find("SetCooperativeLevel").at(0)->args[1], gfx::kCoopNormal);
  EXPECT_EQ(Log().Count("SetTexture"), 8u);
  EXPECT_EQ(Cr().device.get(), nullptr);
  EXPECT_EQ(Cr().directDraw.get(), nullptr);
  EXPECT_TRUE(crGetDriverList().empty());
  EXPECT_EQ(crTGetTexture(texture), nullptr);
  EXPECT_EQ(crGetBufferRing(ring), nullptr);
  const std::string log = Logged();
  EXPECT_NE(log.find("------- CR Texture statistics --------\n"), std::string::npos);
  EXPECT_NE(log.find("Max. texture memory used: 22 kB\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Max. texture count used:  1\n"), std::string::npos);
  // Texture functions answer -1 until a display object exists again.
  EXPECT_EQ(crTGet("data", "x", 1), -1);
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, -1), -1);
}

}  // namespace
}  // namespace kvz
