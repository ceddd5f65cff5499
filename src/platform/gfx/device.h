// The graphics device layer: one interface in the shape of the display and 3D device calls the
// renderer was written against, served by an OpenGL 3.3 back end or a recording back end.
//
// How the renderer uses it
// ------------------------
// Objects and results. Every object (DirectDraw, Direct3D, Device, Surface, Clipper,
// VertexBuffer) is reference counted; hold it in a Ref<T> and drop it with Reset() where the
// renderer would call Release. Every call answers an HResult: kOk (0) or a negative kErr...
// code (types.h); Failed(r) tests it. Numbers of render states, texture-stage states, blend
// factors, comparisons, primitive types, vertex formats and flags are the classic numeric
// values (kRsZEnable = 7, kBlendOne = 2, kPtTriangleFan = 6, kFvfXyzRhw = 4, kLockWait = 1 ...),
// so values stored in data files pass straight through.
//
// Start-up, in the order of the renderer's device Parts:
//   DirectDrawEnumerateEx(cb, ctx, kEnumDriversNonDisplayDevices)  one driver: guid null,
//       named after the first display, description "primary display"
//   DirectDrawCreateEx(guid, &dd); dd->QueryDirect3D(&d3d)
//   d3d->EnumDevices(cb, ctx)                 one device "OpenGL 3.3 core" (kDevCapsHwRasterization),
//       described by the renderer and version the driver reports
//   dd->EnumDisplayModes(kEnumModesRefreshRates, nullptr, cb, ctx)
//   d3d->EnumZBufferFormats(deviceGuid, cb, ctx)       (16,0), (24,0), (24,8)
//   texture formats: dd->SetCooperativeLevel(window, kCoopFullscreen | kCoopExclusive),
//       dd->SetDisplayMode(640, 480, 16, 0, 0) (no visible effect until a flip chain exists),
//       CreateSurface(kCapsOffscreenPlain | kCaps3DDevice, 640 x 480), d3d->CreateDevice(guid,
//       surface, &device), device->EnumTextureFormats(cb, ctx), release, kCoopNormal.
//   dd->GetDeviceIdentifier(&id, 0) / WriteDeviceIdentifier: the 1072-byte blob for the cache
//       (built from GL_VENDOR, GL_RENDERER, GL_VERSION; stable between runs on one machine).
//   dd->GetCaps(&hw, nullptr), device->GetCaps(&desc): caps, bump and cube-map caps, 8 stages,
//       hardware T&L, max texture 2048. Write/Read... in types.h give the fixed-size records
//       (PixelFormat 32, DeviceDesc 236 with the GUID at 208, DriverCaps 380, identifier 1072).
// Device creation:
//   windowed: SetCooperativeLevel(window, kCoopNormal | kCoopFpuSetup); primary surface
//       (kCapsPrimarySurface); back buffer (kCapsOffscreenPlain | kCaps3DDevice, w x h);
//       CreateClipper, clipper->SetHWnd(0, window), primary->SetClipper(clipper).
//   full screen: SetCooperativeLevel(window, kCoopFullscreen | kCoopExclusive | kCoopFpuSetup);
//       SetDisplayMode(w, h, bpp, refresh, 0); primary flip chain (kCapsPrimarySurface |
//       kCapsFlip | kCapsComplex | kCaps3DDevice, backBufferCount 1);
//       primary->GetAttachedSurface({kCapsBackBuffer}, &back).
//   z-buffer: CreateSurface(kCapsZBuffer | kCapsVideoMemory, pixelFormat = the chosen format),
//       back->AddAttachedSurface(z); d3d->CreateDevice(guid, back, &device).
//   Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, &fx) fills a surface (fx.fillColor
//   is a raw pixel of the surface's format).
// Frames: device->Clear(0, nullptr, kClearTarget | kClearZBuffer [| kClearStencil], argb, 1.0f,
//   0); BeginScene; Set...State / SetTexture / SetTransform / Draw...; EndScene; then present:
//   full screen primary->Flip(nullptr, kFlipWait); windowed primary->Blt(&clientRect, back,
//   nullptr, kBltWait, nullptr), clientRect in the coordinates of the window layer's window
//   rectangle (SDL window position and size). In a window the primary surface is the desktop
//   and the window shows the part under it; in full screen the program's window covers the
//   desktop (no display mode is switched) and the primary surface is stretched over it.
// Lost device: any of Clear, BeginScene, EndScene, Flip, Blt may answer kErrSurfaceLost;
//   then dd->TestCooperativeLevel() until kOk, then dd->RestoreAllSurfaces(). The OpenGL back
//   end never loses its surfaces; the recording back end loses them on request.
// Textures: CreateSurface with kCapsTexture [| kCapsMipMap | kCapsComplex] and kSdMipMapCount,
//   or kCaps2CubeMap | kCaps2CubeMapAllFaces, or kCaps3DDevice for a one-level render texture.
//   Every level keeps a CPU copy in the exact bit layout of its pixel format: Lock gives it
//   (pitch = row bytes rounded up to 4), Unlock marks the level for upload. Levels:
//   GetAttachedSurface({kCapsTexture | kCapsMipMap, kCaps2MipMapSubLevel}); faces:
//   GetAttachedSurface({kCapsTexture, kCaps2CubeMapNegativeX ...}) on the top surface.
//   device->SetTexture(stage, surface or nullptr): an unbound stage reads opaque white.
// Drawing: DrawPrimitive / DrawIndexedPrimitive (16-bit indices) from memory, or
//   d3d->CreateVertexBuffer + Lock(kLockDiscardContents / kLockNoOverwrite ...) + Unlock +
//   DrawPrimitiveVB / DrawIndexedPrimitiveVB (indices relative to the start vertex).
//   Transforms are row-vector matrices (p x M, translation in row 3), 16 floats row by row;
//   the device draws with World x View x Projection and a 0..1 depth range. Pre-transformed
//   vertices (kFvfXyzRhw) are screen pixels with centres at integer coordinates.
// Fog: with kRsFogEnable on and the fog table and vertex modes kFogNone, the fog factor is the
//   specular alpha (255 clear; a format without specular has no fog). User clip planes are in
//   world space. There are no lights or materials: kRsLighting is kept but vertex colours are
//   always used as given (the renderer switches lighting off anyway). SetTexture keeps a
//   reference of the texture until the stage is rebound. Draws outside a scene are accepted.
// Reading the back buffer: back->Lock(nullptr, &lr, kLockNoSysLock | kLockWait) then
//   lr.Bits(): the pixels are read from the card only on the first Bits() call, top row first,
//   in the back buffer's format (X8R8G8B8, or R5G6B5 in a 16-bit mode). Writes through such a
//   lock are not shown.
// Slide show: back->GetDC(&dc); StretchDIBits(dc, ...); back->ReleaseDC(dc).
// Video player: primary->GetSurfaceDesc, an off-screen plain surface of that format, Lock /
//   Unlock on either surface, Blt with stretching from the off-screen surface to the primary.
// Window expose: RepaintWindow() shows the last presented picture again.
// Statistics: device->GetInfo(kInfoIdTextureManager / kInfoIdTexturing, &info, sizeof info).
//
// Which back end serves the calls is chosen once (backend.h): the program calls
// UseWindow(window) with its SDL window (created with SDL_WINDOW_OPENGL) before crInit; tests
// install a recording back end with SetCurrentBackend(CreateRecordingBackend()).
#pragma once

#include <cstdint>
#include <utility>

#include "platform/gfx/types.h"

struct SDL_Window;

namespace kvz::platform::gfx {

// ---------------------------------------------------------------- objects

class Object {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // A number unique among the objects of a back end; the call log names objects by it.
  uint32_t ObjectId() const { return objectId_; }

 protected:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;
  uint32_t objectId_ = 0;
};

// Owns one reference of an object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: a null Ref converts implicitly, as a null pointer does
  // Takes a new reference of the object.
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  // Takes over a reference the caller already holds.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) : p_(o.get()) {  // NOLINT: derived to base, as pointers convert
    if (p_) p_->AddRef();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

class Surface;

// The drawing context of a surface for StretchDIBits, valid between GetDC and ReleaseDC.
class DeviceContext {
 public:

 protected:
  virtual ~DeviceContext() = default;
};

class Clipper : public Object {
 public:
  // Clips blits to the primary surface to the window's client area.
  virtual HResult SetHWnd(uint32_t flags, SDL_Window* window) = 0;
};

class Surface : public Object {
 public:
  virtual HResult GetSurfaceDesc(SurfaceDesc* out) = 0;
  // Locks a rectangle (null: the whole surface). One lock at a time per surface.
  virtual HResult Lock(const Rect* rect, LockedRect* out, uint32_t flags) = 0;
  virtual HResult Unlock(const Rect* rect) = 0;
  // The next mip level, a cube face, the back buffer of a flip chain or the attached z-buffer,
  // chosen by the capabilities asked for; kErrNotFound when there is none.
  virtual HResult GetAttachedSurface(const SurfaceCaps& caps, Ref<Surface>* out) = 0;
  virtual HResult AddAttachedSurface(Surface* surface) = 0;
  virtual HResult SetClipper(Clipper* clipper) = 0;
  // Colour fill (kBltColorFill with fx), depth fill (kBltDepthFill) or a copy from another
  // surface, stretched when the rectangles differ in size. Null rectangles mean whole surfaces.
  virtual HResult Blt(const Rect* dest, Surface* source, const Rect* sourceRect, uint32_t flags,
                      const BltFx* fx) = 0;
  // Shows the back buffer of a flip chain (called on the primary surface).
  virtual HResult Flip(Surface* target, uint32_t flags) = 0;
  virtual HResult GetDC(DeviceContext** out) = 0;
  virtual HResult ReleaseDC(DeviceContext* dc) = 0;
  virtual HResult IsLost() = 0;
  virtual HResult Restore() = 0;
};

class VertexBuffer : public Object {
 public:
  // The whole buffer; *size receives its byte size when size is not null.
  virtual HResult Lock(uint32_t flags, void** data, uint32_t* size) = 0;
  virtual HResult Unlock() = 0;
};

using PixelFormatCallback = bool (*)(const PixelFormat& format, void* context);
using DeviceCallback = bool (*)(const char* description, const char* name,
                                const DeviceDesc& desc, void* context);
using DisplayModeCallback = bool (*)(const SurfaceDesc& mode, void* context);
using DriverCallback = bool (*)(const Guid* guid, const char* description, const char* name,
                                void* context);

class Device : public Object {
 public:
  virtual HResult GetCaps(DeviceDesc* out) = 0;
  virtual HResult EnumTextureFormats(PixelFormatCallback callback, void* context) = 0;

  virtual HResult BeginScene() = 0;
  virtual HResult EndScene() = 0;
  // Clears the viewport (count 0) or the given rectangles clipped to it.
  virtual HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t argb,
                        float z, uint32_t stencil) = 0;

  virtual HResult SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual HResult GetRenderState(uint32_t state, uint32_t* value) = 0;
  virtual HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual HResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
  virtual HResult SetTexture(uint32_t stage, Surface* texture) = 0;
  virtual HResult GetTexture(uint32_t stage, Ref<Surface>* out) = 0;
  // 16 floats, row by row.
  virtual HResult SetTransform(uint32_t type, const float* matrix) = 0;
  virtual HResult GetTransform(uint32_t type, float* matrix) = 0;
  virtual HResult SetViewport(const Viewport& viewport) = 0;
  virtual HResult GetViewport(Viewport* out) = 0;
  // Plane a, b, c, d in world space; index 0..5.
  virtual HResult SetClipPlane(uint32_t index, const float* plane) = 0;

  virtual HResult DrawPrimitive(uint32_t primitiveType, uint32_t fvf, const void* vertices,
                                uint32_t vertexCount, uint32_t flags) = 0;
  virtual HResult DrawIndexedPrimitive(uint32_t primitiveType, uint32_t fvf,
                                       const void* vertices, uint32_t vertexCount,
                                       const uint16_t* indices, uint32_t indexCount,
                                       uint32_t flags) = 0;
  virtual HResult DrawPrimitiveVB(uint32_t primitiveType, VertexBuffer* buffer,
                                  uint32_t startVertex, uint32_t vertexCount,
                                  uint32_t flags) = 0;
  // Indices count from startVertex; every index must be below vertexCount.
  virtual HResult DrawIndexedPrimitiveVB(uint32_t primitiveType, VertexBuffer* buffer,
                                         uint32_t startVertex, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount,
                                         uint32_t flags) = 0;

  virtual HResult PreLoad(Surface* texture) = 0;
  // TextureManagerInfo or TexturingInfo of the frame so far; size must match the record.
  virtual HResult GetInfo(uint32_t id, void* info, uint32_t size) = 0;
};

class Direct3D : public Object {
 public:
  virtual HResult EnumDevices(DeviceCallback callback, void* context) = 0;
  virtual HResult EnumZBufferFormats(const Guid& device, PixelFormatCallback callback,
                                     void* context) = 0;
  virtual HResult CreateDevice(const Guid& device, Surface* renderTarget, Ref<Device>* out) = 0;
  virtual HResult CreateVertexBuffer(const VertexBufferDesc& desc, Ref<VertexBuffer>* out,
                                     uint32_t flags) = 0;
};

class DirectDraw : public Object {
 public:
  virtual HResult QueryDirect3D(Ref<Direct3D>* out) = 0;
  virtual HResult GetCaps(DriverCaps* hardware, DriverCaps* emulation) = 0;
  virtual HResult GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags) = 0;
  virtual HResult SetCooperativeLevel(SDL_Window* window, uint32_t flags) = 0;
  virtual HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                 uint32_t refreshRate, uint32_t flags) = 0;
  virtual HResult RestoreDisplayMode() = 0;
  virtual HResult GetDisplayMode(SurfaceDesc* out) = 0;
  // One call per size, bit depth and (with kEnumModesRefreshRates) refresh rate.
  virtual HResult EnumDisplayModes(uint32_t flags, const SurfaceDesc* filter,
                                   DisplayModeCallback callback, void* context) = 0;
  virtual HResult CreateSurface(const SurfaceDesc& desc, Ref<Surface>* out) = 0;
  virtual HResult CreateClipper(uint32_t flags, Ref<Clipper>* out) = 0;
  virtual HResult TestCooperativeLevel() = 0;
  virtual HResult RestoreAllSurfaces() = 0;
};

// ---------------------------------------------------------------- free functions

// Lists the display drivers of the current back end (guid null for the primary display).
HResult DirectDrawEnumerateEx(DriverCallback callback, void* context, uint32_t flags);
// Creates the display object of a driver (guid null: the primary display driver).
HResult DirectDrawCreateEx(const Guid* guid, Ref<DirectDraw>* out);

// Copies a device-independent bitmap into the surface of a drawing context, stretched from the
// source rectangle (y counted from the bottom row for bottom-up bitmaps) to the destination
// rectangle. Returns the number of source rows copied, 0 on failure.
int StretchDIBits(DeviceContext* dc, int xDest, int yDest, int destWidth, int destHeight,
                  int xSrc, int ySrc, int srcWidth, int srcHeight, const void* bits,
                  const BitmapInfo* info, uint32_t usage, uint32_t rop);

// Shows the last presented picture again (after the window was exposed).
void RepaintWindow();

// The display version the program can rely on: 0x700 when a back end is installed (for the
// program, the OpenGL 3.3 core back end that UseWindow made for its window), else 0. It makes
// no context of its own: asked once the window's device exists, it answers from that one.
uint32_t DetectGraphicsVersion();

}  // namespace kvz::platform::gfx
