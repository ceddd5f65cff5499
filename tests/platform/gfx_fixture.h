// What the graphics device tests share: a device made the way the renderer makes one, vertex
// layouts of the formats the game draws with, and reading the back buffer back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"

namespace kvz::platform::gfx::test {

struct TlVertex {  // 0x144: screen position, diffuse, one texture set
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kFvfTl = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;

struct TlSpecVertex {  // 0x1C4: screen position, diffuse, specular, one texture set
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
constexpr uint32_t kFvfTlSpec = kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | kFvfTex1;

struct TlTwoSetVertex {  // 0x244: screen position, diffuse, two texture sets
  float x, y, z, rhw;
  uint32_t diffuse;
  float u0, v0, u1, v1;
};
constexpr uint32_t kFvfTlTwoSets = kFvfXyzRhw | kFvfDiffuse | kFvfTex2;

struct TlCubeVertex {  // screen position, diffuse, one set of three coordinates
  float x, y, z, rhw;
  uint32_t diffuse;
  float s, t, r;
};
constexpr uint32_t kFvfTlCube = kFvfXyzRhw | kFvfDiffuse | kFvfTex1 | FvfTexCoordSize3(0);

struct WorldVertex {  // 0x142: world position, diffuse, one texture set
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kFvfWorld = kFvfXyz | kFvfDiffuse | kFvfTex1;

// The objects of one device, made as the renderer makes them in a window.
struct TestDevice {
  Ref<DirectDraw> dd;
  Ref<Direct3D> d3d;
  Ref<Surface> primary;
  Ref<Surface> back;
  Ref<Surface> z;
  Ref<Clipper> clipper;
  Ref<Device> device;
  uint32_t width = 0;
  uint32_t height = 0;
};

#define KVZ_GFX_CHECK(call)                                                    \
  do {                                                                         \
    const HResult r_ = (call);                                                 \
    if (Failed(r_)) {                                                          \
      ADD_FAILURE() << #call << " = " << ResultName(r_);                       \
      return false;                                                            \
    }                                                                          \
  } while (0)

// A windowed device of width x height on the current back end, with a z-buffer of the given
// depths when zBits is not 0.
inline bool MakeWindowedDevice(TestDevice* t, uint32_t width, uint32_t height, uint32_t zBits,
                               uint32_t stencilBits) {
  t->width = width;
  t->height = height;
  KVZ_GFX_CHECK(DirectDrawCreateEx(nullptr, &t->dd));
  KVZ_GFX_CHECK(t->dd->QueryDirect3D(&t->d3d));
  KVZ_GFX_CHECK(t->dd->SetCooperativeLevel(nullptr, kCoopNormal | kCoopFpuSetup));
  SurfaceDesc primary;
  primary.flags = kSdCaps;
  primary.caps.caps = kCapsPrimarySurface;
  KVZ_GFX_CHECK(t->dd->CreateSurface(primary, &t->primary));
  SurfaceDesc back;
  back.flags = kSdCaps | kSdWidth | kSdHeight;
  back.width = width;
  back.height = height;
  back.caps.caps = kCapsOffscreenPlain | kCaps3DDevice;
  KVZ_GFX_CHECK(t->dd->CreateSurface(back, &t->back));
  KVZ_GFX_CHECK(t->dd->CreateClipper(0, &t->clipper));
  KVZ_GFX_CHECK(t->clipper->SetHWnd(0, nullptr));
  KVZ_GFX_CHECK(t->primary->SetClipper(t->clipper.get()));
  if (zBits) {
    SurfaceDesc z;
    z.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
    z.width = width;
    z.height = height;
    z.caps.caps = kCapsZBuffer | kCapsVideoMemory;
    z.pixelFormat = FormatZ(zBits, stencilBits);
    KVZ_GFX_CHECK(t->dd->CreateSurface(z, &t->z));
    KVZ_GFX_CHECK(t->back->AddAttachedSurface(t->z.get()));
  }
  KVZ_GFX_CHECK(t->d3d->CreateDevice(HardwareDeviceGuid(), t->back.get(), &t->device));
  return true;
}

// A full-screen flip chain of one back buffer at width x height x bits with a device on its back
// buffer, as the renderer makes one full screen over `window` (nullptr: the back end's own).
inline bool MakeFullScreenDevice(TestDevice* t, SDL_Window* window, uint32_t width, uint32_t height,
                                 uint32_t bits) {
  t->width = width;
  t->height = height;
  KVZ_GFX_CHECK(DirectDrawCreateEx(nullptr, &t->dd));
  KVZ_GFX_CHECK(t->dd->SetCooperativeLevel(window, kCoopFullscreen | kCoopExclusive | kCoopFpuSetup));
  KVZ_GFX_CHECK(t->dd->SetDisplayMode(width, height, bits, 0, 0));
  SurfaceDesc chain;
  chain.flags = kSdCaps | kSdBackBufferCount;
  chain.backBufferCount = 1;
  chain.caps.caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3DDevice | kCapsVideoMemory;
  KVZ_GFX_CHECK(t->dd->CreateSurface(chain, &t->primary));
  KVZ_GFX_CHECK(t->primary->GetAttachedSurface({kCapsBackBuffer}, &t->back));
  KVZ_GFX_CHECK(t->dd->QueryDirect3D(&t->d3d));
  KVZ_GFX_CHECK(t->d3d->CreateDevice(HardwareDeviceGuid(), t->back.get(), &t->device));
  return true;
}

// The back buffer as 0xAARRGGBB, top row first (alpha forced to 0xFF).
inline std::vector<uint32_t> ReadBack(Surface* back) {
  std::vector<uint32_t> out;
  LockedRect lr;
  if (Failed(back->Lock(nullptr, &lr, kLockWait | kLockNoSysLock | kLockReadOnly))) return out;
  const uint8_t* bits = lr.Bits();
  const uint32_t bytes = lr.format.BytesPerPixel();
  out.resize(static_cast<size_t>(lr.width) * lr.height);
  for (uint32_t y = 0; y < lr.height; ++y) {
    for (uint32_t x = 0; x < lr.width; ++x) {
      const uint32_t raw = LoadPixel(bits + static_cast<size_t>(y) * lr.pitch + x * bytes, bytes);
      out[static_cast<size_t>(y) * lr.width + x] = UnpackToArgb(lr.format, raw) | 0xFF000000u;
    }
  }
  back->Unlock(nullptr);
  return out;
}

// A texture of the given format with `levels` mip levels (1: a plain one-level texture).
inline Ref<Surface> MakeTexture(DirectDraw* dd, uint32_t width, uint32_t height,
                                const PixelFormat& format, uint32_t levels = 1,
                                uint32_t caps2 = kCaps2TextureManage) {
  SurfaceDesc d;
  d.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  d.width = width;
  d.height = height;
  d.pixelFormat = format;
  d.caps.caps = kCapsTexture;
  d.caps.caps2 = caps2;
  if (levels > 1) {
    d.caps.caps |= kCapsMipMap | kCapsComplex;
    d.flags |= kSdMipMapCount;
    d.mipMapCount = levels;
  }
  Ref<Surface> s;
  const HResult r = dd->CreateSurface(d, &s);
  EXPECT_EQ(ResultName(r), ResultName(kOk));
  return s;
}

// Fills a surface (or one of its levels) with 0xAARRGGBB colours given per texel.
template <class ColourOf>
inline void FillSurface(Surface* s, ColourOf colourOf) {
  LockedRect lr;
  ASSERT_EQ(ResultName(s->Lock(nullptr, &lr, kLockWait | kLockWriteOnly)), "kOk");
  const uint32_t bytes = lr.format.BytesPerPixel();
  for (uint32_t y = 0; y < lr.height; ++y) {
    for (uint32_t x = 0; x < lr.width; ++x) {
      StorePixel(lr.Bits() + static_cast<size_t>(y) * lr.pitch + x * bytes, bytes,
                 PackArgb(lr.format, colourOf(x, y)));
    }
  }
  ASSERT_EQ(ResultName(s->Unlock(nullptr)), "kOk");
}

inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

inline std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", v);
  return buffer;
}

}  // namespace kvz::platform::gfx::test
