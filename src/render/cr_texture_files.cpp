// Texture files and pixel upload: TGA pictures, FXT1-compressed .fxt files, .env cube maps and
// du/dv bump maps built from height pictures, turned into 32-bit ARGB images, reduced where the
// device or the scale setting asks for it, packed into the texture's format and written level
// by level with a box-filtered mip chain.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/log_manager.h"
#include "render/fxt1.h"
#include "render/renderer.h"
#include "render/tga_image.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// An ARGB picture, rows from the top.
struct ArgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

// A texture format's packing of ARGB texels, its four channel moves worked out once: each
// channel's 8 bits moved so that their top bit lands on the top bit of the channel's mask.
class TexelPacker {
 public:
  explicit TexelPacker(const CrTextureFormat& f)
      : moves_{Move(f.shiftR, 16, f.MaskR()), Move(f.shiftG, 8, f.MaskG()), Move(f.shiftB, 0, f.MaskB()),
               Move(f.shiftA, 24, f.MaskA())} {}

  uint32_t operator()(uint32_t argb) const {
    return Moved(argb, moves_[0]) | Moved(argb, moves_[1]) | Moved(argb, moves_[2]) | Moved(argb, moves_[3]);
  }

#if defined(__SSE2__)
  // Packs texels into a 2-byte format eight at a time, as operator() packs each (its value's
  // low two bytes, low byte first); returns how many it packed, a multiple of eight.
  uint32_t PackEights16(const uint32_t* src, uint32_t count, uint8_t* row) const {
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i bias16 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const WideMoves moves = Wide();
    uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
      const __m128i a = Moved4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), moves);
      const __m128i b = Moved4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 4)), moves);
      // Signed saturation keeps a value in -0x8000..0x7FFF: moved there and back, each 16-bit
      // value passes unchanged.
      const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(_mm_and_si128(a, low), bias32),
                                             _mm_sub_epi32(_mm_and_si128(b, low), bias32));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * x), _mm_add_epi16(packed, bias16));
    }
    return x;
  }
#endif

  // No channel moves: a texel packs to itself under this mask.
  bool InPlace(uint32_t& mask) const {
    mask = 0;
    for (const ChannelMove& m : moves_) {
      if (m.left != 0 || m.right != 0) return false;
      mask |= m.mask;
    }
    return true;
  }

 private:
  struct ChannelMove {
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t mask = 0;
  };
  static uint32_t Moved(uint32_t argb, const ChannelMove& m) { return ((argb << m.left) >> m.right) & m.mask; }
#if defined(__SSE2__)
  // The four channel moves as shift counts and masks of four lanes, made once per row.
  struct WideMoves {
    __m128i left[4];
    __m128i right[4];
    __m128i mask[4];
  };
  WideMoves Wide() const {
    WideMoves w;
    for (int i = 0; i < 4; ++i) {
      w.left[i] = _mm_cvtsi32_si128(static_cast<int>(moves_[i].left));
      w.right[i] = _mm_cvtsi32_si128(static_cast<int>(moves_[i].right));
      w.mask[i] = _mm_set1_epi32(static_cast<int>(moves_[i].mask));
    }
    return w;
  }
  // Moved() of four texels at once, all four channels joined.
  static __m128i Moved4(__m128i argb, const WideMoves& w) {
    __m128i joined = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i moved = _mm_srl_epi32(_mm_sll_epi32(argb, w.left[i]), w.right[i]);
      joined = _mm_or_si128(joined, _mm_and_si128(moved, w.mask[i]));
    }
    return joined;
  }
#endif
  static ChannelMove Move(int32_t shift, int position, uint32_t mask) {
    if (mask == 0) return ChannelMove{};
    const int s = shift - position;
    return s >= 0 ? ChannelMove{static_cast<uint32_t>(s), 0, mask} : ChannelMove{0, static_cast<uint32_t>(-s), mask};
  }
  ChannelMove moves_[4];
};

// A row of ARGB texels packed into a texture's texels, the common sizes written with their size
// known.
void PackRow(const TexelPacker& pack, uint32_t bytes, const uint32_t* src, uint32_t count, uint8_t* row) {
  if (bytes == 4) {
    uint32_t inPlaceMask = 0;
    const bool inPlace = pack.InPlace(inPlaceMask);
    for (uint32_t x = 0; x < count; ++x) gfx::StorePixel(row + 4 * x, 4, inPlace ? src[x] & inPlaceMask : pack(src[x]));
  } else if (bytes == 2) {
    uint32_t x = 0;
#if defined(__SSE2__)
    x = pack.PackEights16(src, count, row);
#endif
    for (; x < count; ++x) gfx::StorePixel(row + 2 * x, 2, pack(src[x]));
  } else {
    for (uint32_t x = 0; x < count; ++x) gfx::StorePixel(row + x * bytes, bytes, pack(src[x]));
  }
}

uint32_t Unpack8(uint32_t raw, uint32_t mask, int32_t shift) {
  const uint32_t v = raw & mask;
  return shift >= 0 ? v >> shift : v << -shift;
}

uint32_t Pack8(uint32_t value, uint32_t mask, int32_t shift) {
  return (shift >= 0 ? value << shift : value >> -shift) & mask;
}

// The floor of the mean of four ARGB texels, per 8-bit channel, unsigned: the top six bits of
// each byte summed apart from the low two (neither sum carries into the next byte).
uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  constexpr uint32_t kHigh = 0x3F3F3F3Fu, kLow = 0x03030303u;
  const uint32_t high = ((a >> 2) & kHigh) + ((b >> 2) & kHigh) + ((c >> 2) & kHigh) + ((d >> 2) & kHigh);
  const uint32_t low = (a & kLow) + (b & kLow) + (c & kLow) + (d & kLow);
  return high + ((low >> 2) & kLow);
}

// The same for du/dv bytes, signed (rounded towards minus infinity).
uint32_t SignedMeanOfFour(const uint32_t (&p)[4]) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int sum = 0;
    for (uint32_t v : p) sum += static_cast<int8_t>((v >> shift) & 0xFFu);
    const int average = sum >= 0 ? sum / 4 : -((-sum + 3) / 4);  // floor
    result |= (static_cast<uint32_t>(average) & 0xFFu) << shift;
  }
  return result;
}

// One level down: each texel the average of a 2 x 2 block, per 8-bit channel, unsigned, or
// signed for du/dv bytes. Odd last rows and columns are left out, as halving drops them.
ArgbImage Halve(const ArgbImage& in, bool signedBytes) {
  ArgbImage out;
  out.width = std::max(1u, in.width / 2);
  out.height = std::max(1u, in.height / 2);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint32_t y0 = std::min(2 * y, in.height - 1), y1 = std::min(2 * y + 1, in.height - 1);
    const uint32_t* top = in.pixels.data() + static_cast<size_t>(y0) * in.width;
    const uint32_t* bottom = in.pixels.data() + static_cast<size_t>(y1) * in.width;
    uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width;
    for (uint32_t x = 0; x < out.width; ++x) {
      const uint32_t x0 = std::min(2 * x, in.width - 1), x1 = std::min(2 * x + 1, in.width - 1);
      if (signedBytes) {
        const uint32_t p[4] = {top[x0], top[x1], bottom[x0], bottom[x1]};
        row[x] = SignedMeanOfFour(p);
      } else {
        row[x] = MeanOfFour(top[x0], top[x1], bottom[x0], bottom[x1]);
      }
    }
  }
  return out;
}

// The picture of a TGA in ARGB: grey as alpha over white, colours with alpha 0xFF, or as stored.
bool ToArgb(const TgaInfo& info, ArgbImage& out) {
  out.width = info.width;
  out.height = info.height;
  const size_t n = static_cast<size_t>(info.width) * info.height;
  out.pixels.resize(n);
  const uint8_t* p = info.pixels;
  switch (info.bitsPerPixel) {
    case 8:
      for (size_t i = 0; i < n; ++i) out.pixels[i] = (uint32_t{p[i]} << 24) | 0x00FFFFFFu;
      return true;
    case 24:
      for (size_t i = 0; i < n; ++i, p += 3) out.pixels[i] = MakeArgb(0xFF, p[2], p[1], p[0]);
      return true;
    case 32:
      for (size_t i = 0; i < n; ++i, p += 4) out.pixels[i] = MakeArgb(p[3], p[2], p[1], p[0]);
      return true;
    default:
      return false;
  }
}

int KindOfDepth(int bits) {
  switch (bits) {
    case 8:
      return static_cast<int>(kCrKindAlpha);
    case 24:
      return static_cast<int>(kCrKindOpaque);
    case 32:
      return static_cast<int>(kCrKindRgba);
    default:
      return -1;
  }
}

// Sides reduced by a shift (-1 or less: none); false when a side reaches 0.
bool Reduce(uint32_t width, uint32_t height, int shift, uint32_t& w, uint32_t& h) {
  const int s = std::clamp(shift, 0, 31);
  w = width >> s;
  h = height >> s;
  return w > 0 && h > 0;
}

// Writes an ARGB image of the texture's own size (six faces stacked for a cube map) into
// every level the texture has; the image is halved in place from level to level.
int WriteLevels(int index, const CrTexture& t, ArgbImage image) {
  const bool signedBytes = t.Kind() == kCrKindBump;
  if (t.IsCube()) {
    std::vector<ArgbImage> faces(6);
    const size_t faceTexels = static_cast<size_t>(t.width) * t.height;
    for (int f = 0; f < 6; ++f) {
      faces[f].width = t.width;
      faces[f].height = t.height;
      faces[f].pixels.assign(image.pixels.begin() + static_cast<ptrdiff_t>(f * faceTexels),
                             image.pixels.begin() + static_cast<ptrdiff_t>((f + 1) * faceTexels));
    }
    for (uint32_t level = 0; level < t.mipLevels; ++level) {
      for (int f = 0; f < 6; ++f) {
        const int r = crTWriteLevel(index, faces[f].pixels.data(), static_cast<int>(level), 0x10000u + f);
        if (r != 0) return level == 0 ? r : 0;
      }
      if (faces[0].width == 1 && faces[0].height == 1) break;
      for (ArgbImage& face : faces) face = Halve(face, signedBytes);
    }
    return 0;
  }
  for (uint32_t level = 0; level < t.mipLevels; ++level) {
    const int r = crTWriteLevel(index, image.pixels.data(), static_cast<int>(level), 0);
    if (r != 0) return level == 0 ? r : 0;
    if (image.width == 1 || image.height == 1) break;
    image = Halve(image, signedBytes);
  }
  return 0;
}

// Uploads a picture of any size that halves down to the texture's size.
int UploadPicture(int index, ArgbImage picture) {
  const CrTexture* t = crTGetTexture(index);
  if (!t) return -1;
  const bool signedBytes = t->Kind() == kCrKindBump;
  const uint32_t h = t->IsCube() ? t->height * 6 : t->height;
  if (!t->IsCube()) {
    while ((picture.width > t->width || picture.height > t->height) && picture.width > 1 && picture.height > 1) {
      picture = Halve(picture, signedBytes);
    }
  }
  if (picture.width != t->width || picture.height != h) return -7;
  return WriteLevels(index, *t, std::move(picture));
}

// The creators' last step: a texture whose pixels could not be written is not kept.
int UploadOrRelease(int index, ArgbImage picture, const char* who) {
  const int r = UploadPicture(index, std::move(picture));
  if (r == 0) return index;
  LogGeneral("%s: upload failed with %d\n", who, r);
  crTRelease(index);
  return -1;
}

int RebuildMipLevels(int index) {
  CrTexture* t = crTGetTexture(index);
  if (!t) return -1;
  const CrTextureFormat& f = t->format;
  const uint32_t bytes = f.bytesPerTexel;
  const uint32_t masks[4] = {f.MaskR(), f.MaskG(), f.MaskB(), f.MaskA()};
  const int32_t shifts[4] = {f.shiftR, f.shiftG, f.shiftB, f.shiftA};
  gfx::Ref<gfx::Surface> source = t->surface;
  gfx::SurfaceCaps mip;
  mip.caps = gfx::kCapsTexture | gfx::kCapsMipMap;
  mip.caps2 = gfx::kCaps2MipMapSubLevel;
  for (;;) {
    gfx::Ref<gfx::Surface> target;
    if (gfx::Failed(source->GetAttachedSurface(mip, &target))) return 0;
    gfx::LockedRect from, to;
    if (gfx::Failed(source->Lock(nullptr, &from, gfx::kLockWait | gfx::kLockReadOnly | gfx::kLockNoSysLock))) return -2;
    if (gfx::Failed(target->Lock(nullptr, &to, gfx::kLockWait | gfx::kLockWriteOnly | gfx::kLockNoSysLock))) {
      source->Unlock(nullptr);
      return -3;
    }
    const uint8_t* src = from.Bits();
    uint8_t* dst = to.Bits();
    for (uint32_t y = 0; y < to.height; ++y) {
      const uint32_t y0 = std::min(2 * y, from.height - 1), y1 = std::min(2 * y + 1, from.height - 1);
      for (uint32_t x = 0; x < to.width; ++x) {
        const uint32_t x0 = std::min(2 * x, from.width - 1), x1 = std::min(2 * x + 1, from.width - 1);
        const uint32_t p[4] = {gfx::LoadPixel(src + static_cast<size_t>(y0) * from.pitch + x0 * bytes, bytes),
                               gfx::LoadPixel(src + static_cast<size_t>(y0) * from.pitch + x1 * bytes, bytes),
                               gfx::LoadPixel(src + static_cast<size_t>(y1) * from.pitch + x0 * bytes, bytes),
                               gfx::LoadPixel(src + static_cast<size_t>(y1) * from.pitch + x1 * bytes, bytes)};
        uint32_t raw = 0;
        for (int ch = 0; ch < 4; ++ch) {
          if (!masks[ch]) continue;
          uint32_t sum = 0;
          for (uint32_t v : p) sum += Unpack8(v, masks[ch], shifts[ch]);
          raw |= Pack8(sum / 4, masks[ch], shifts[ch]);
        }
        gfx::StorePixel(dst + static_cast<size_t>(y) * to.pitch + x * bytes, bytes, raw);
      }
    }
    if (gfx::Failed(source->Unlock(nullptr))) {
      target->Unlock(nullptr);
      return -5;
    }
    if (gfx::Failed(target->Unlock(nullptr))) return -6;
    source = target;
  }
}

// Restores the scale shift that crTCreateTga raises for a picture too large for the device.
class ScaleShiftGuard {
 public:
  ScaleShiftGuard() : saved_(Cr().crTextureScaleShift) {}
  ~ScaleShiftGuard() { Cr().crTextureScaleShift = saved_; }
  ScaleShiftGuard(const ScaleShiftGuard&) = delete;
  ScaleShiftGuard& operator=(const ScaleShiftGuard&) = delete;

 private:
  int32_t saved_;
};

}  // namespace

uint32_t crPackTexel(const CrTextureFormat& f, uint32_t argb) { return TexelPacker(f)(argb); }

int crSizeReductionShift(uint32_t width, uint32_t height) {
  const CrContext& c = Cr();
  if (!c.selectedDevice) return 0;
  const uint32_t maxW = c.selectedDevice->desc.maxTextureWidth, maxH = c.selectedDevice->desc.maxTextureHeight;
  int shift = 0;
  // The smallest shift that brings both sides within the maxima (a side that is not a
  // power-of-two multiple of the maximum still fits afterwards).
  while (shift < 31 && ((maxW && (width >> shift) > maxW) || (maxH && (height >> shift) > maxH))) ++shift;
  return shift;
}

int crTCreateTga(std::string_view path, uint32_t group, int index) {
  CrContext& c = Cr();
  const std::string p(path);
  LogGeneral("crTCreateTga: %s\n", p.c_str());
  TgaImage image;
  if (image.Load(path) != TgaImage::kOk) return -1;
  TgaInfo info;
  if (image.GetInfo(info) != 0) return -1;
  const int kind = KindOfDepth(info.bitsPerPixel);
  if (kind < 0) {
    LogGeneral("crTCreateTga: %s: %d bits per pixel cannot be a texture\n", p.c_str(), info.bitsPerPixel);
    return -1;
  }
  ScaleShiftGuard guard;
  const int needed = crSizeReductionShift(info.width, info.height);
  if (needed > 0 && (c.crTextureScaleShift == -1 || c.crTextureScaleShift < needed)) c.crTextureScaleShift = needed;
  uint32_t w = 0, h = 0;
  if (!Reduce(info.width, info.height, c.crTextureScaleShift, w, h)) return -1;
  ArgbImage picture;
  if (!ToArgb(info, picture)) return -1;
  image.FreePixels();
  const int made = crTCreate(static_cast<int>(w), static_cast<int>(h), info.bitsPerPixel, group,
                             static_cast<uint32_t>(kind), 0, 0, index);
  if (made < 0) return -1;
  return UploadOrRelease(made, std::move(picture), "crTCreateTga");
}

int crTCreateFxt(std::string_view path, uint32_t group, int index) {
  const CrContext& c = Cr();
  FxtImage fxt;
  if (crReadFxt(path, fxt) != kFxtOk) return -1;
  uint32_t w = 0, h = 0;
  if (!Reduce(static_cast<uint32_t>(fxt.width), static_cast<uint32_t>(fxt.height), c.crTextureScaleShift, w, h)) {
    return -1;
  }
  const int made = crTCreate(static_cast<int>(w), static_cast<int>(h), 32, group, static_cast<uint32_t>(fxt.kind), 0,
                             0, index);
  if (made < 0) return -1;
  ArgbImage picture;
  picture.width = static_cast<uint32_t>(fxt.width);
  picture.height = static_cast<uint32_t>(fxt.height);
  picture.pixels = std::move(fxt.pixels);
  return UploadOrRelease(made, std::move(picture), "crTCreateFxt");
}

int crTCreateEnvmap(std::string_view path, uint32_t group, int index) {
  TgaImage image;
  if (image.Load(path) != TgaImage::kOk) return -1;
  TgaInfo info;
  if (image.GetInfo(info) != 0) return -1;
  const int kind = KindOfDepth(info.bitsPerPixel);
  if (kind < 0 || static_cast<uint32_t>(info.height) != 6u * info.width) {
    const std::string p(path);
    LogGeneral("crTCreateEnvmap: %s: not six square faces of 8, 24 or 32 bits (%d x %d, %d bits)\n", p.c_str(),
               info.width, info.height, info.bitsPerPixel);
    return -1;
  }
  ArgbImage picture;
  if (!ToArgb(info, picture)) return -1;
  image.FreePixels();
  const int made = crTCreate(info.width, info.height, info.bitsPerPixel, group,
                             static_cast<uint32_t>(kind) | kCrKindCubeMap, 0, 0, index);
  if (made < 0) return -1;
  return UploadOrRelease(made, std::move(picture), "crTCreateEnvmap");
}

int crTCreateBumpmap(std::string_view folder, std::string_view name, uint32_t group, int mode, float heightScale,
                     int index) {
  const CrContext& c = Cr();
  if (mode != 0) return -1;
  std::string path(folder);
  path += '\\';
  path += name;
  path += ".tga";
  TgaImage image;
  if (image.Load(path) != TgaImage::kOk) return -1;
  TgaInfo info;
  if (image.GetInfo(info) != 0) return -1;
  if (info.bitsPerPixel != 24) return -2;
  uint32_t w = 0, h = 0;
  if (!Reduce(info.width, info.height, c.crTextureScaleShift, w, h)) return -3;
  const int made = crTCreate(static_cast<int>(w), static_cast<int>(h), 32, group, kCrKindBump, 0, 0, index);
  if (made < 0) return -3;

  ArgbImage picture;
  picture.width = info.width;
  picture.height = info.height;
  picture.pixels.resize(static_cast<size_t>(info.width) * info.height);
  const uint32_t iw = info.width, ih = info.height;
  auto texel = [&](uint32_t x, uint32_t y) { return info.pixels + (static_cast<size_t>(y) * iw + x) * 3; };
  // A slope steeper than a signed byte holds is kept at the steepest value, not wrapped round.
  auto slope = [heightScale](int difference) {
    const float v = std::trunc(heightScale * static_cast<float>(difference));
    return static_cast<uint32_t>(static_cast<int>(std::clamp(v, -128.0f, 127.0f))) & 0xFFu;
  };
  for (uint32_t y = 0; y < ih; ++y) {
    const uint32_t up = (y + ih - 1) % ih, down = (y + 1) % ih;
    for (uint32_t x = 0; x < iw; ++x) {
      const uint32_t left = (x + iw - 1) % iw, right = (x + 1) % iw;
      const int du = texel(right, y)[2] - texel(left, y)[2];
      const int dv = texel(x, down)[2] - texel(x, up)[2];
      picture.pixels[static_cast<size_t>(y) * iw + x] = (slope(du) << 16) | (slope(dv) << 8) | texel(x, y)[1];
    }
  }
  image.FreePixels();
  if (UploadOrRelease(made, std::move(picture), "crTCreateBumpmap") < 0) return -3;
  crTRecordFile(made, folder, name);
  return made;
}

int crTUpload(int index, const uint32_t* argb) {
  const CrTexture* t = crTGetTexture(index);
  if (!t) return -1;
  if (!argb) return RebuildMipLevels(index);
  ArgbImage picture;
  const int shift = t->IsCube() ? 0 : std::clamp(Cr().crTextureScaleShift, 0, 15);
  picture.width = t->width << shift;
  picture.height = (t->IsCube() ? t->height * 6 : t->height) << shift;
  picture.pixels.assign(argb, argb + static_cast<size_t>(picture.width) * picture.height);
  return UploadPicture(index, std::move(picture));
}

int crTWriteLevel(int index, const uint32_t* argb, int level, uint32_t face) {
  const CrTexture* t = crTGetTexture(index);
  if (!t || !argb || level < 0) return -1;
  gfx::Ref<gfx::Surface> surface = t->surface;
  if (face & 0x10000u) {
    const uint32_t n = face & 0xFFFFu;
    if (n > 5) return -21;
    if (n != 0) {
      gfx::SurfaceCaps caps;
      caps.caps = gfx::kCapsTexture;
      caps.caps2 = gfx::kCaps2CubeMap | (gfx::kCaps2CubeMapPositiveX << n);
      gfx::Ref<gfx::Surface> faceSurface;
      if (gfx::Failed(surface->GetAttachedSurface(caps, &faceSurface))) return -21;
      surface = faceSurface;
    }
  }
  gfx::SurfaceCaps mip;
  mip.caps = gfx::kCapsTexture | gfx::kCapsMipMap;
  mip.caps2 = gfx::kCaps2MipMapSubLevel;
  for (int l = 0; l < level; ++l) {
    gfx::Ref<gfx::Surface> next;
    if (gfx::Failed(surface->GetAttachedSurface(mip, &next))) return -2;
    surface = next;
  }
  gfx::LockedRect lr;
  if (gfx::Failed(surface->Lock(nullptr, &lr, gfx::kLockWriteOnly | gfx::kLockNoSysLock))) return -3;
  const TexelPacker pack(t->format);
  uint8_t* bits = lr.Bits();
  for (uint32_t y = 0; y < lr.height; ++y) {
    PackRow(pack, t->format.bytesPerTexel, argb + static_cast<size_t>(y) * lr.width, lr.width,
            bits + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch));
  }
  surface->Unlock(nullptr);
  return 0;
}

int crTSetRowOf(CrTexture& texture, int x, int y, const uint32_t* argb, int count) {
  if (!texture.lockedPixels) return -3;
  if (y < 0 || static_cast<uint32_t>(y) >= texture.height) return -4;
  const int64_t from = std::max<int64_t>(x, 0);
  const int64_t to = std::min<int64_t>(int64_t{x} + std::max(count, 0), texture.width);
  if (from >= to) return 0;
  const uint32_t bytes = texture.format.bytesPerTexel;
  PackRow(TexelPacker(texture.format), bytes, argb + (from - x), static_cast<uint32_t>(to - from),
          texture.lockedPixels + static_cast<size_t>(y) * static_cast<size_t>(texture.pitch) +
              static_cast<size_t>(from) * bytes);
  return 0;
}

}  // namespace kvz
