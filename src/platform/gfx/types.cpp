// Result names, record layouts, vertex-format decoding and pixel packing of the graphics
// device layer.
#include "platform/gfx/types.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace kvz::platform::gfx {

namespace {

// Stores the value low byte first, whatever the byte order of the host, and needs no alignment of
// p: 0x1234 becomes 34 12. The record writers below build on this and the 32-bit form.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Stores the bit pattern of the float, not a converted number, so GetF32 gives back the same
// value: 1.0f is 0x3F800000 and is written as 00 00 80 3F.
void PutF32(uint8_t* p, float f) { PutU32(p, std::bit_cast<uint32_t>(f)); }
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
float GetF32(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

// Fourteen 32-bit words make 56 bytes, which is why the triangle record starts at 60 when the line
// record starts at 4.
constexpr size_t kPrimCapsWords = 14;

// The order of this list is the record layout. ReadPrimCaps lists the same fields in the same
// order, so a change to one list must be made in the other, or values come back in the wrong
// fields.
void WritePrimCaps(const PrimCaps& c, uint8_t* out) {
  const uint32_t words[kPrimCapsWords] = {
      c.size,          c.miscCaps,          c.rasterCaps,       c.zCmpCaps,
      c.srcBlendCaps,  c.destBlendCaps,     c.alphaCmpCaps,     c.shadeCaps,
      c.textureCaps,   c.textureFilterCaps, c.textureBlendCaps, c.textureAddressCaps,
      c.stippleWidth,  c.stippleHeight};
  for (size_t i = 0; i < kPrimCapsWords; ++i) PutU32(out + 4 * i, words[i]);
}

PrimCaps ReadPrimCaps(const uint8_t* in) {
  PrimCaps c;
  // Pointers to the fields in record order let one loop fill them; word i of the record goes to
  // the field that WritePrimCaps took word i from.
  uint32_t* fields[kPrimCapsWords] = {
      &c.size,         &c.miscCaps,          &c.rasterCaps,       &c.zCmpCaps,
      &c.srcBlendCaps, &c.destBlendCaps,     &c.alphaCmpCaps,     &c.shadeCaps,
      &c.textureCaps,  &c.textureFilterCaps, &c.textureBlendCaps, &c.textureAddressCaps,
      &c.stippleWidth, &c.stippleHeight};
  for (size_t i = 0; i < kPrimCapsWords; ++i) *fields[i] = GetU32(in + 4 * i);
  return c;
}

// Widens an n-bit channel value to 8 bits by repeating its bits, so that the largest value
// stays the largest (31 -> 255, 63 -> 255).
uint32_t WidenTo8(uint32_t v, uint32_t bits) {
  // Without this return the loop below would never end, since `filled` would not grow.
  if (bits == 0) return 0;
  // A channel of 8 or more bits keeps its top 8: a 10-bit 1023 gives 255.
  if (bits >= 8) return v >> (bits - 8);
  uint32_t out = 0;
  int filled = 0;
  // Expects v to fit in `bits` bits, since higher bits would spill into the copy before it. For
  // the 5-bit value 16, two copies give 1000010000 (528) with 10 bits filled, and dropping the 2
  // surplus low bits leaves 132.
  while (filled < 8) {
    out = (out << bits) | v;
    filled += static_cast<int>(bits);
  }
  return out >> (filled - 8);
}

}  // namespace

std::string ResultName(HResult r) {
  struct Named {
    HResult code;
    const char* name;
  };
  // Searched from the top for an exact match. A result code missing from this table still gets a
  // text, but only the hexadecimal one.
  static constexpr Named kNames[] = {
      {kOk, "kOk"},
      {kErrGeneric, "kErrGeneric"},
      {kErrInvalidParams, "kErrInvalidParams"},
      {kErrInvalidObject, "kErrInvalidObject"},
      {kErrOutOfMemory, "kErrOutOfMemory"},
      {kErrOutOfVideoMemory, "kErrOutOfVideoMemory"},
      {kErrUnsupported, "kErrUnsupported"},
      {kErrNotFound, "kErrNotFound"},
      {kErrSurfaceLost, "kErrSurfaceLost"},
      {kErrSurfaceBusy, "kErrSurfaceBusy"},
      {kErrNotLocked, "kErrNotLocked"},
      {kErrWrongMode, "kErrWrongMode"},
      {kErrNoExclusiveMode, "kErrNoExclusiveMode"},
      {kErrNoCooperativeLevel, "kErrNoCooperativeLevel"},
      {kErrPrimarySurfaceAlreadyExists, "kErrPrimarySurfaceAlreadyExists"},
      {kErrInvalidMode, "kErrInvalidMode"},
      {kErrNotFlippable, "kErrNotFlippable"},
      {kErrSurfaceAlreadyAttached, "kErrSurfaceAlreadyAttached"},
      {kErrSurfaceNotAttached, "kErrSurfaceNotAttached"},
      {kErrCantCreateDC, "kErrCantCreateDC"},
      {kErrDCAlreadyCreated, "kErrDCAlreadyCreated"},
      {kErrSceneInScene, "kErrSceneInScene"},
      {kErrSceneNotInScene, "kErrSceneNotInScene"},
      {kErrVertexBufferLocked, "kErrVertexBufferLocked"},
      {kErrInvalidPixelFormat, "kErrInvalidPixelFormat"},
      {kErrNoDevice, "kErrNoDevice"},
  };
  for (const Named& n : kNames) {
    if (n.code == r) return n.name;
  }
  // "0x" and eight digits with the terminator take 11 bytes, so the text fits. The cast to
  // unsigned prints a negative code by its bits, for example 0x8876001a for failure code 26.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<uint32_t>(r));
  return buffer;
}

bool operator==(const Guid& a, const Guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// `size` is left out of the comparison, so two formats that differ only there are equal.
bool operator==(const PixelFormat& a, const PixelFormat& b) {
  return a.flags == b.flags && a.fourCC == b.fourCC && a.bitCount == b.bitCount &&
         a.rBitMask == b.rBitMask && a.gBitMask == b.gBitMask && a.bBitMask == b.bBitMask &&
         a.aBitMask == b.aBitMask;
}

uint8_t* LockedRect::Bits() const {
  // The resolver runs on the first call and its pointer is kept in the mutable `bits_`, so later
  // calls return it at once. If the resolver gives null, nothing is remembered and the next call
  // tries again. With neither bits nor a resolver set, the result is null.
  if (!bits_ && resolver_) bits_ = resolver_(context_);
  return bits_;
}

// ---------------------------------------------------------------- records

void WriteGuid(const Guid& g, uint8_t* out) {
  // The three numbers are written little-endian, while the last 8 bytes are a plain array and keep
  // their order. The record takes 16 bytes.
  PutU32(out, g.data1);
  PutU16(out + 4, g.data2);
  PutU16(out + 6, g.data3);
  std::memcpy(out + 8, g.data4, 8);
}

Guid ReadGuid(const uint8_t* in) {
  Guid g;
  g.data1 = GetU32(in);
  g.data2 = GetU16(in + 4);
  g.data3 = GetU16(in + 6);
  std::memcpy(g.data4, in + 8, 8);
  return g;
}

void WritePixelFormat(const PixelFormat& pf, uint8_t* out) {
  const uint32_t words[8] = {pf.size,     pf.flags,    pf.fourCC,   pf.bitCount,
                             pf.rBitMask, pf.gBitMask, pf.bBitMask, pf.aBitMask};
  for (int i = 0; i < 8; ++i) PutU32(out + 4 * i, words[i]);
}

PixelFormat ReadPixelFormat(const uint8_t* in) {
  PixelFormat pf;
  pf.size = GetU32(in);
  pf.flags = GetU32(in + 4);
  pf.fourCC = GetU32(in + 8);
  pf.bitCount = GetU32(in + 12);
  pf.rBitMask = GetU32(in + 16);
  pf.gBitMask = GetU32(in + 20);
  pf.bBitMask = GetU32(in + 24);
  pf.aBitMask = GetU32(in + 28);
  return pf;
}

void WriteDeviceDesc(const DeviceDesc& d, uint8_t* out) {
  // Clears the whole record first, so that the bytes no field covers have a fixed value. `out`
  // must have room for kDeviceDescRecordSize bytes.
  std::memset(out, 0, kDeviceDescRecordSize);
  PutU32(out + 0, d.devCaps);
  WritePrimCaps(d.lineCaps, out + 4);
  WritePrimCaps(d.triCaps, out + 60);
  PutU32(out + 116, d.deviceRenderBitDepth);
  PutU32(out + 120, d.deviceZBufferBitDepth);
  PutU32(out + 124, d.minTextureWidth);
  PutU32(out + 128, d.minTextureHeight);
  PutU32(out + 132, d.maxTextureWidth);
  PutU32(out + 136, d.maxTextureHeight);
  PutU32(out + 140, d.maxTextureRepeat);
  PutU32(out + 144, d.maxTextureAspectRatio);
  PutU32(out + 148, d.maxAnisotropy);
  PutF32(out + 152, d.guardBandLeft);
  PutF32(out + 156, d.guardBandTop);
  PutF32(out + 160, d.guardBandRight);
  PutF32(out + 164, d.guardBandBottom);
  PutF32(out + 168, d.extentsAdjust);
  PutU32(out + 172, d.stencilCaps);
  PutU32(out + 176, d.fvfCaps);
  PutU32(out + 180, d.textureOpCaps);
  // Two 16-bit counts share the word at 184, so the next field starts at 188.
  PutU16(out + 184, d.maxTextureBlendStages);
  PutU16(out + 186, d.maxSimultaneousTextures);
  PutU32(out + 188, d.maxActiveLights);
  PutF32(out + 192, d.maxVertexW);
  // The GUID fills bytes 196 to 211, and the clip-plane count follows directly at 212.
  WriteGuid(d.deviceGuid, out + kDeviceDescGuidOffset);
  PutU16(out + 212, d.maxUserClipPlanes);
  PutU16(out + 214, d.maxVertexBlendMatrices);
  PutU32(out + 216, d.vertexProcessingCaps);
  // Bytes 220..235 are reserved and stay zero.
}

// Mirrors WriteDeviceDesc offset by offset; the two must change together. The reserved bytes at
// the end are not read.
DeviceDesc ReadDeviceDesc(const uint8_t* in) {
  DeviceDesc d;
  d.devCaps = GetU32(in + 0);
  d.lineCaps = ReadPrimCaps(in + 4);
  d.triCaps = ReadPrimCaps(in + 60);
  d.deviceRenderBitDepth = GetU32(in + 116);
  d.deviceZBufferBitDepth = GetU32(in + 120);
  d.minTextureWidth = GetU32(in + 124);
  d.minTextureHeight = GetU32(in + 128);
  d.maxTextureWidth = GetU32(in + 132);
  d.maxTextureHeight = GetU32(in + 136);
  d.maxTextureRepeat = GetU32(in + 140);
  d.maxTextureAspectRatio = GetU32(in + 144);
  d.maxAnisotropy = GetU32(in + 148);
  d.guardBandLeft = GetF32(in + 152);
  d.guardBandTop = GetF32(in + 156);
  d.guardBandRight = GetF32(in + 160);
  d.guardBandBottom = GetF32(in + 164);
  d.extentsAdjust = GetF32(in + 168);
  d.stencilCaps = GetU32(in + 172);
  d.fvfCaps = GetU32(in + 176);
  d.textureOpCaps = GetU32(in + 180);
  d.maxTextureBlendStages = GetU16(in + 184);
  d.maxSimultaneousTextures = GetU16(in + 186);
  d.maxActiveLights = GetU32(in + 188);
  d.maxVertexW = GetF32(in + 192);
  d.deviceGuid = ReadGuid(in + kDeviceDescGuidOffset);
  d.maxUserClipPlanes = GetU16(in + 212);
  d.maxVertexBlendMatrices = GetU16(in + 214);
  d.vertexProcessingCaps = GetU32(in + 216);
  return d;
}

void WriteDriverCaps(const DriverCaps& c, uint8_t* out) {
  // The ten words below cover only bytes 0 to 39; the rest of the 380-byte record stays zero from
  // this call.
  std::memset(out, 0, kDriverCapsRecordSize);
  const uint32_t words[10] = {c.size,        c.caps,           c.caps2,
                              c.colorKeyCaps, c.fxCaps,        c.paletteCaps,
                              c.videoMemoryTotal, c.videoMemoryFree, c.maxVisibleOverlays,
                              c.surfaceCaps};
  for (int i = 0; i < 10; ++i) PutU32(out + 4 * i, words[i]);
}

DriverCaps ReadDriverCaps(const uint8_t* in) {
  DriverCaps c;
  // Must keep the order of the word list in WriteDriverCaps, because position alone ties a word to
  // its field.
  uint32_t* fields[10] = {&c.size,         &c.caps,          &c.caps2,
                          &c.colorKeyCaps, &c.fxCaps,        &c.paletteCaps,
                          &c.videoMemoryTotal, &c.videoMemoryFree, &c.maxVisibleOverlays,
                          &c.surfaceCaps};
  for (int i = 0; i < 10; ++i) *fields[i] = GetU32(in + 4 * i);
  return c;
}

void WriteDeviceIdentifier(const DeviceIdentifier& id, uint8_t* out) {
  std::memset(out, 0, kDeviceIdentifierRecordSize);
  // Copies the whole array, including whatever follows the terminator. Because these records are
  // compared byte for byte, two identifiers with equal text but different bytes after it give
  // different records.
  std::memcpy(out, id.driver, sizeof id.driver);
  std::memcpy(out + 512, id.description, sizeof id.description);
  // Forces a terminator into the last byte of each text field, so at most 511 characters of either
  // text survive.
  out[511] = 0;
  out[1023] = 0;
  // Goes through an unsigned type to split the version into two words, low half first:
  // 0x0000000100000002 is stored as 2 at 1024 and 1 at 1028.
  const uint64_t version = static_cast<uint64_t>(id.driverVersion);
  PutU32(out + 1024, static_cast<uint32_t>(version));
  PutU32(out + 1028, static_cast<uint32_t>(version >> 32));
  PutU32(out + 1032, id.vendorId);
  PutU32(out + 1036, id.deviceId);
  PutU32(out + 1040, id.subSysId);
  PutU32(out + 1044, id.revision);
  WriteGuid(id.deviceIdentifier, out + 1048);
  PutU32(out + 1064, id.whqlLevel);
}

DeviceIdentifier ReadDeviceIdentifier(const uint8_t* in) {
  DeviceIdentifier id;
  std::memcpy(id.driver, in, sizeof id.driver);
  std::memcpy(id.description, in + 512, sizeof id.description);
  // The record may hold text without a terminator, so the end of each string is set again after
  // the copy.
  id.driver[511] = 0;
  id.description[511] = 0;
  // Each half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined. The final cast restores the sign of a negative version.
  id.driverVersion = static_cast<int64_t>(static_cast<uint64_t>(GetU32(in + 1024)) |
                                          (static_cast<uint64_t>(GetU32(in + 1028)) << 32));
  id.vendorId = GetU32(in + 1032);
  id.deviceId = GetU32(in + 1036);
  id.subSysId = GetU32(in + 1040);
  id.revision = GetU32(in + 1044);
  id.deviceIdentifier = ReadGuid(in + 1048);
  id.whqlLevel = GetU32(in + 1064);
  return id;
}

// ---------------------------------------------------------------- vertex formats

bool DecodeVertexFormat(uint32_t fvf, VertexLayout* out) {
  // Works on a local layout and copies it out only at the end, so `*out` is untouched when the
  // format is refused. `offset` runs through the fields in their fixed order: position, normal,
  // diffuse, specular, texture sets. For 0x142 the position takes 0 to 11, diffuse is at 12, set 0
  // with two floats is at 16, and the stride is 24.
  VertexLayout layout;
  layout.fvf = fvf;
  uint32_t offset = 0;
  // The position field is compared as a whole number, not bit by bit, so a value with both
  // position bits set matches neither case and is refused.
  const uint32_t position = fvf & kFvfPositionMask;
  if (position == kFvfXyz) {
    layout.position = 0;
    offset = 12;
  } else if (position == kFvfXyzRhw) {
    layout.position = 0;
    layout.rhw = true;
    offset = 16;
  } else {
    return false;  // no position, or blend weights, which nothing here draws
  }
  if (fvf & 0x20u) return false;  // reserved bit
  if (fvf & kFvfNormal) {
    // A format with rhw holds positions that are already transformed, and a normal beside one is
    // refused.
    if (layout.rhw) return false;
    layout.normal = static_cast<int32_t>(offset);
    offset += 12;
  }
  if (fvf & kFvfDiffuse) {
    layout.diffuse = static_cast<int32_t>(offset);
    offset += 4;
  }
  if (fvf & kFvfSpecular) {
    layout.specular = static_cast<int32_t>(offset);
    offset += 4;
  }
  uint32_t count = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
  // The count field has four bits and can say up to 15, but the layout arrays hold 8 sets.
  if (count > 8) return false;
  // The renderer reads a format with no set count but the size bit of set 0 as one set of
  // three floats; decode it the same way so that both agree on the stride.
  if (count == 0 && (fvf & FvfTexCoordSize3(0))) count = 1;
  // Indexed by the two-bit size code, where 0 means two floats, so a format that gives no sizes
  // has two-float sets.
  static constexpr uint32_t kFloats[4] = {2, 3, 4, 1};
  for (uint32_t i = 0; i < count; ++i) {
    // Set i has its code at bits 16 + 2i and 17 + 2i; the last possible set, 7, uses bits 30 and
    // 31.
    const uint32_t code = (fvf >> (16 + 2 * i)) & 3u;
    layout.texOffset[i] = static_cast<int32_t>(offset);
    layout.texSize[i] = kFloats[code];
    offset += 4 * kFloats[code];
  }
  layout.texSetCount = count;
  layout.stride = offset;
  *out = layout;
  return true;
}

// ---------------------------------------------------------------- pixel formats

PixelFormat FormatA8R8G8B8() {
  return {32, kPfRgb | kPfAlphaPixels, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}
PixelFormat FormatX8R8G8B8() {
  // The zero alpha mask makes PackArgb leave the top byte 0 and UnpackToArgb report alpha 0xFF.
  return {32, kPfRgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}
PixelFormat FormatR8G8B8() { return {32, kPfRgb, 0, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}; }
PixelFormat FormatR5G6B5() { return {32, kPfRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0}; }
PixelFormat FormatX1R5G5B5() { return {32, kPfRgb, 0, 16, 0x7C00, 0x03E0, 0x001F, 0}; }
PixelFormat FormatA1R5G5B5() {
  // With one alpha bit, PackArgb keeps only the top bit of alpha: 128 and above become 1, which
  // unpacks to 255, and lower values become 0.
  return {32, kPfRgb | kPfAlphaPixels, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
}
PixelFormat FormatA4R4G4B4() {
  return {32, kPfRgb | kPfAlphaPixels, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
}
// The du mask is the low byte, so in little-endian memory du comes before dv.
PixelFormat FormatV8U8() { return {32, kPfBumpDuDv, 0, 16, 0x00FF, 0xFF00, 0, 0}; }
PixelFormat FormatX8L8V8U8() {
  return {32, kPfBumpDuDv | kPfBumpLuminance, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0};
}
// For 24 depth and 8 stencil bits the z mask is 0xFFFFFF00 and the stencil mask 0xFF, while
// `bitCount` stays 24, the depth alone. For 16 and 0 the z mask is 0xFFFF and the stencil mask 0.
PixelFormat FormatZ(uint32_t zBits, uint32_t stencilBits) {
  PixelFormat pf;
  pf.flags = kPfZBuffer | (stencilBits ? kPfStencilBuffer : 0u);
  pf.bitCount = zBits;
  pf.rBitMask = stencilBits;
  // Depth in the high bits and stencil in the low bits of one packed word.
  const uint32_t zMask = zBits >= 32 ? 0xFFFFFFFFu : (1u << zBits) - 1u;
  pf.gBitMask = stencilBits ? zMask << stencilBits : zMask;
  pf.bBitMask = stencilBits ? (1u << stencilBits) - 1u : 0u;
  return pf;
}

uint32_t PackArgb(const PixelFormat& pf, uint32_t argb) {
  // The channels are put in the order R, G, B, A to line up with the masks below.
  const uint32_t channels[4] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                                (argb >> 24) & 0xFF};
  const uint32_t masks[4] = {pf.rBitMask, pf.gBitMask, pf.bBitMask, pf.aBitMask};
  uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t mask = masks[i];
    // A channel the format lacks is skipped; its zero mask would give a shift of 32.
    if (!mask) continue;
    // Position and width come from the lowest set bit and the number of set bits, which describes
    // a channel only when its mask is one unbroken run.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    uint32_t v = channels[i];
    // Narrow channels lose their low bits and wide ones get zeros below. Packing 0xFFFF8000 as
    // R5G6B5 gives red 255 >> 3 = 31, green 128 >> 2 = 32 and blue 0, so the pixel is 0xFC00.
    v = bits <= 8 ? v >> (8 - bits) : v << (bits - 8);
    raw |= (v << shift) & mask;
  }
  return raw;
}

uint32_t UnpackToArgb(const PixelFormat& pf, uint32_t raw) {
  const uint32_t masks[4] = {pf.rBitMask, pf.gBitMask, pf.bBitMask, pf.aBitMask};
  // These are the values for channels without a mask: colours stay 0 and alpha is opaque.
  uint32_t out[4] = {0, 0, 0, 0xFF};
  for (int i = 0; i < 4; ++i) {
    const uint32_t mask = masks[i];
    if (!mask) continue;
    const int shift = std::countr_zero(mask);
    const uint32_t bits = static_cast<uint32_t>(std::popcount(mask));
    // The R5G6B5 pixel 0xFC00 gives red 31 -> 255 and green 32 -> 130, so the result is
    // 0xFFFF8200. Green does not return to the 128 it was packed from, but packing 130 again gives
    // the same 32.
    out[i] = WidenTo8((raw & mask) >> shift, bits);
  }
  return (out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

}  // namespace kvz::platform::gfx
