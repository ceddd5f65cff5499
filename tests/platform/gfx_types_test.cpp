// The value side of the graphics device layer: record layouts, vertex formats, pixel packing.
#include "platform/gfx/types.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/backend.h"

namespace kvz::platform::gfx {
namespace {

// Checks the value types of the graphics layer by writing them to fixed-size records and reading
// them back, by decoding vertex format codes and by packing colours. U32At picks a little-endian
// word out of a record, while Put16, Put32 and PutFloat build the expected device record by hand,
// so its layout is judged against bytes that the writer did not make. Marker bytes behind some
// records show an overrun. The vertex and pixel tests run through tables of input and expected
// result.
uint32_t U32At(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

TEST(GfxRecords, PixelFormatKeepsZAndStencilDepthAtTheirOffsets) {
  uint8_t bytes[kPixelFormatRecordSize];
  // The first word of the record is its own size, 32 bytes. The depths 24 and 8 differ, so
  // swapping the words at 12 and 16 would show.
  WritePixelFormat(FormatZ(24, 8), bytes);
  EXPECT_EQ(U32At(bytes), 32u);
  EXPECT_EQ(U32At(bytes + 4), kPfZBuffer | kPfStencilBuffer);
  EXPECT_EQ(U32At(bytes + 12), 24u);  // z depth
  EXPECT_EQ(U32At(bytes + 16), 8u);   // stencil depth
  EXPECT_EQ(ReadPixelFormat(bytes), FormatZ(24, 8));
  // The buffer still holds the previous format, so a field left unwritten could come back with the
  // old value.
  for (const PixelFormat& pf : {FormatA8R8G8B8(), FormatR5G6B5(), FormatX8L8V8U8()}) {
    WritePixelFormat(pf, bytes);
    EXPECT_EQ(ReadPixelFormat(bytes), pf);
  }
}

// Little-endian stores for records put together by hand.
void Put16(uint8_t* p, uint32_t v) {
  // The casts drop what lies above the low 16 bits, which lets Put32 pass its whole value for the
  // lower half: 0x01020304 is stored as 04 03, then 02 01.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
void PutFloat(uint8_t* p, float f) {
  uint32_t v;
  // Copies the bits, as a cast would convert the number: -1.5f becomes 0xBFC00000 and is stored as
  // 00 00 C0 BF.
  std::memcpy(&v, &f, 4);
  Put32(p, v);
}

TEST(GfxRecords, DeviceDescriptionHasItsGuidAt208OfTheDeviceRecord) {
  // Every field a value of its own, and the 236 bytes the renderer keeps at byte 12 of its
  // device record assembled here by offset: the GUID at 196 of the description is byte 208 of
  // the record.
  DeviceDesc d;
  d.devCaps = 0x01020304;
  d.lineCaps.rasterCaps = 0x11;
  d.triCaps.textureCaps = 0x22;
  d.triCaps.stippleHeight = 0x23;
  d.deviceRenderBitDepth = 0x31;
  d.deviceZBufferBitDepth = 0x32;
  d.minTextureWidth = 1;
  d.minTextureHeight = 2;
  d.maxTextureWidth = 4096;
  d.maxTextureHeight = 2048;
  d.maxTextureRepeat = 0x41;
  d.maxTextureAspectRatio = 0x42;
  d.maxAnisotropy = 0x43;
  d.guardBandLeft = -1.5f;
  d.guardBandTop = -2.5f;
  d.guardBandRight = 3.5f;
  d.guardBandBottom = 4.5f;
  d.extentsAdjust = 0.25f;
  d.stencilCaps = 0x51;
  d.fvfCaps = 0x52;
  d.textureOpCaps = 0x53;
  d.maxTextureBlendStages = 0x61;
  d.maxSimultaneousTextures = 0x62;
  d.maxActiveLights = 0x63;
  d.maxVertexW = 1e10f;
  d.deviceGuid.data1 = 0xA1A2A3A4;
  d.deviceGuid.data2 = 0xB1B2;
  d.deviceGuid.data3 = 0xC1C2;
  for (int i = 0; i < 8; ++i) d.deviceGuid.data4[i] = static_cast<uint8_t>(0xD0 + i);
  d.maxUserClipPlanes = 6;
  d.maxVertexBlendMatrices = 4;
  d.vertexProcessingCaps = 0x71;

  // Starts at zero, so fields that the test leaves unset are expected as zero, like the reserved
  // bytes: 220 + 16 = 236.
  uint8_t expected[236] = {};
  Put32(expected + 0, 0x01020304);
  Put32(expected + 4, 56);            // line caps: their size first,
  Put32(expected + 4 + 8, 0x11);      // the raster caps third
  // A caps block is 56 bytes, so this one starts at 4 + 56 = 60 and ends at 116, where the bit
  // depths follow.
  Put32(expected + 60, 56);           // triangle caps
  Put32(expected + 60 + 32, 0x22);    // texture caps
  Put32(expected + 60 + 52, 0x23);    // stipple height, their last word
  Put32(expected + 116, 0x31);
  Put32(expected + 120, 0x32);
  Put32(expected + 124, 1);
  Put32(expected + 128, 2);
  Put32(expected + 132, 4096);
  Put32(expected + 136, 2048);
  Put32(expected + 140, 0x41);
  Put32(expected + 144, 0x42);
  Put32(expected + 148, 0x43);
  PutFloat(expected + 152, -1.5f);
  PutFloat(expected + 156, -2.5f);
  PutFloat(expected + 160, 3.5f);
  PutFloat(expected + 164, 4.5f);
  PutFloat(expected + 168, 0.25f);
  Put32(expected + 172, 0x51);
  Put32(expected + 176, 0x52);
  Put32(expected + 180, 0x53);
  // Two 16-bit fields share one word here, so the next field starts at 188.
  Put16(expected + 184, 0x61);
  Put16(expected + 186, 0x62);
  Put32(expected + 188, 0x63);
  PutFloat(expected + 192, 1e10f);
  Put32(expected + 196, 0xA1A2A3A4);  // the device GUID
  Put16(expected + 200, 0xB1B2);
  Put16(expected + 202, 0xC1C2);
  for (int i = 0; i < 8; ++i) expected[204 + i] = static_cast<uint8_t>(0xD0 + i);
  Put16(expected + 212, 6);
  Put16(expected + 214, 4);
  Put32(expected + 216, 0x71);        // then 16 reserved bytes of zero

  uint8_t bytes[kDeviceDescRecordSize + 4];
  // The fill is not zero, so a reserved byte that the writer skips differs from the expected zero.
  std::memset(bytes, 0xAB, sizeof bytes);
  WriteDeviceDesc(d, bytes);
  ASSERT_EQ(kDeviceDescRecordSize, sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
  EXPECT_EQ(bytes[kDeviceDescRecordSize], 0xAB) << "wrote past the record";

  // Reads the bytes made by hand rather than the writer's, so the same wrong offset in writer and
  // reader cannot cancel out.
  const DeviceDesc back = ReadDeviceDesc(expected);
  EXPECT_EQ(back.deviceGuid, d.deviceGuid);
  EXPECT_EQ(back.maxUserClipPlanes, 6);
  EXPECT_EQ(back.maxVertexBlendMatrices, 4);
  EXPECT_EQ(back.vertexProcessingCaps, 0x71u);
  EXPECT_EQ(back.maxVertexW, 1e10f);
  EXPECT_EQ(back.maxSimultaneousTextures, 0x62);
  EXPECT_EQ(back.triCaps.stippleHeight, 0x23u);
  EXPECT_EQ(back.guardBandBottom, 4.5f);

  // The description the back ends report keeps all it says through a round trip.
  const DeviceDesc standard = DefaultDeviceDescription().drivers[0].devices[0].desc;
  WriteDeviceDesc(standard, bytes);
  const DeviceDesc again = ReadDeviceDesc(bytes);
  EXPECT_EQ(again.deviceGuid, HardwareDeviceGuid());
  EXPECT_EQ(again.textureOpCaps, standard.textureOpCaps);
  EXPECT_EQ(again.maxUserClipPlanes, standard.maxUserClipPlanes);
  EXPECT_EQ(again.triCaps.textureCaps & kTexCapsCubeMap, kTexCapsCubeMap);
}

TEST(GfxRecords, DriverCapsAndIdentifierHaveTheirFixedSizes) {
  DriverCaps caps;
  caps.caps = 0x1234;
  caps.videoMemoryTotal = 77;
  uint8_t capsBytes[kDriverCapsRecordSize + 1];
  // Marked before the write and compared after it, to show a write past the end.
  capsBytes[kDriverCapsRecordSize] = 0x5A;
  WriteDriverCaps(caps, capsBytes);
  EXPECT_EQ(U32At(capsBytes), 380u);
  EXPECT_EQ(capsBytes[kDriverCapsRecordSize], 0x5A);
  EXPECT_EQ(ReadDriverCaps(capsBytes).caps, 0x1234u);
  EXPECT_EQ(ReadDriverCaps(capsBytes).videoMemoryTotal, 77u);

  DeviceIdentifier id;
  std::memset(id.driver, 'x', sizeof id.driver);  // not terminated: the record terminates it
  std::snprintf(id.description, sizeof id.description, "llvmpipe | 4.5");
  id.driverVersion = 0x0102030405060708LL;
  id.vendorId = 9;
  id.deviceIdentifier = HardwareDeviceGuid();
  uint8_t idBytes[kDeviceIdentifierRecordSize + 1];
  idBytes[kDeviceIdentifierRecordSize] = 0x5A;
  WriteDeviceIdentifier(id, idBytes);
  EXPECT_EQ(idBytes[kDeviceIdentifierRecordSize], 0x5A);
  const DeviceIdentifier back = ReadDeviceIdentifier(idBytes);
  // The terminator takes the place of the last x, leaving 511 characters.
  EXPECT_EQ(std::strlen(back.driver), 511u);
  EXPECT_STREQ(back.description, "llvmpipe | 4.5");
  EXPECT_EQ(back.driverVersion, 0x0102030405060708LL);
  EXPECT_EQ(back.vendorId, 9u);
  EXPECT_EQ(back.deviceIdentifier, HardwareDeviceGuid());
}

TEST(GfxVertexFormats, LayoutsOfTheFormatsTheGameDrawsWith) {
  struct Case {
    uint32_t fvf;
    uint32_t stride;
    bool rhw;
    // Byte offsets from the start of the vertex, with -1 for a part that the format lacks.
    int32_t diffuse, specular;
    uint32_t sets;
    int32_t tex0, tex1;
  };
  // The stride is the sum of the parts. For 0x1C4 that is 16 bytes of position with rhw, 4 of
  // diffuse, 4 of specular and 8 for a texture set: 32, with the set at 24. For 0x10144 the set
  // has three floats, so 16 + 4 + 12 = 32.
  const Case cases[] = {
      {0x144, 28, true, 16, -1, 1, 20, -1},   // screen quads
      {0x142, 24, false, 12, -1, 1, 16, -1},  // world geometry
      {0x1C4, 32, true, 16, 20, 1, 24, -1},   // screen text
      {0x044, 20, true, 16, -1, 0, -1, -1},   // screen lines
      {0x1C2, 28, false, 12, 16, 1, 20, -1},  // terrain with fog in the specular
      {0x242, 32, false, 12, -1, 2, 16, 24},  // terrain with two sets
      {0x042, 16, false, 12, -1, 0, -1, -1},
      {0x10144, 32, true, 16, -1, 1, 20, -1},  // one set of three coordinates
      {0x10004, 28, true, -1, -1, 1, 16, -1},  // the size bit alone means one set of three
  };
  for (const Case& c : cases) {
    VertexLayout l;
    ASSERT_TRUE(DecodeVertexFormat(c.fvf, &l)) << std::hex << c.fvf;
    EXPECT_EQ(l.stride, c.stride) << std::hex << c.fvf;
    EXPECT_EQ(l.rhw, c.rhw) << std::hex << c.fvf;
    EXPECT_EQ(l.diffuse, c.diffuse) << std::hex << c.fvf;
    EXPECT_EQ(l.specular, c.specular) << std::hex << c.fvf;
    EXPECT_EQ(l.texSetCount, c.sets) << std::hex << c.fvf;
    EXPECT_EQ(l.texOffset[0], c.tex0) << std::hex << c.fvf;
    EXPECT_EQ(l.texOffset[1], c.tex1) << std::hex << c.fvf;
  }
  VertexLayout l;
  // 0x0 and 0x40 have no position, and 0x162 is the accepted 0x142 with the bit 0x20 added.
  for (uint32_t bad : {0x0u, 0x6u, 0x40u, 0x14u, 0x922u, 0x162u}) {
    EXPECT_FALSE(DecodeVertexFormat(bad, &l)) << std::hex << bad;
  }
}

TEST(GfxPixels, PackingKeepsTheTopBitsOfEachChannel) {
  struct Case {
    PixelFormat format;
    uint32_t argb;
    uint32_t raw;
    uint32_t back;  // what unpacking the raw value gives
  };
  // In the first case red FF becomes 1F, green 80 becomes 20 and blue 40 becomes 08, together
  // 0xFC08. On the way back green is 0x20 shifted up by two with its top two bits repeated below,
  // 0x82, and blue likewise gives 0x42. One bit of alpha splits at 0x80: 0x7F comes back as 0.
  // Formats without alpha read back as opaque.
  const Case cases[] = {
      {FormatR5G6B5(), 0xFFFF8040, 0xFC08, 0xFFFF8242},
      {FormatA4R4G4B4(), 0xFFFF8040, 0xFF84, 0xFFFF8844},
      {FormatA1R5G5B5(), 0x80FF8040, 0xFE08, 0xFFFF8442},
      {FormatA1R5G5B5(), 0x7FFF8040, 0x7E08, 0x00FF8442},
      {FormatX1R5G5B5(), 0x00FFFFFF, 0x7FFF, 0xFFFFFFFF},
      {FormatA8R8G8B8(), 0x12345678, 0x12345678, 0x12345678},
      {FormatX8R8G8B8(), 0x12345678, 0x00345678, 0xFF345678},
      {FormatR8G8B8(), 0xFF010203, 0x010203, 0xFF010203},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackArgb(c.format, c.argb), c.raw) << std::hex << c.argb;
    // Unpacks the raw value from the table, not the result of PackArgb, so the two directions are
    // judged apart.
    EXPECT_EQ(UnpackToArgb(c.format, c.raw), c.back) << std::hex << c.raw;
  }
  uint8_t bytes[4] = {};
  StorePixel(bytes, 3, 0x00ABCDEF);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[2], 0xAB);
  EXPECT_EQ(bytes[3], 0x00);
  EXPECT_EQ(LoadPixel(bytes, 3), 0xABCDEFu);
  // Rows are padded to a multiple of four bytes: 3 * 3 = 9 and 5 * 2 = 10 both give 12.
  EXPECT_EQ(RowPitch(3, 3), 12);
  EXPECT_EQ(RowPitch(5, 2), 12);
}

TEST(GfxResults, NamesOfCodes) {
  EXPECT_EQ(ResultName(kOk), "kOk");
  EXPECT_EQ(ResultName(kErrSurfaceLost), "kErrSurfaceLost");
  // A code without a name is shown in hex, filled with zeros to eight digits.
  EXPECT_EQ(ResultName(0x12345), "0x00012345");
  EXPECT_TRUE(Failed(kErrGeneric));
  EXPECT_LT(kErrGeneric, -16) << "far from the renderer's own step codes";
}

}  // namespace
}  // namespace kvz::platform::gfx
