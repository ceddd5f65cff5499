// The renderer's device side: start-up and shut-down, the driver list with its enumeration,
// the choice of driver and device, and the creation of the display mode, surfaces and 3D
// device with a numbered code for each step that can fail.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "base/log_manager.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "platform/window/display.h"
#include "platform/window/window.h"
#include "render/math_tables.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Null text becomes an empty string, so the enumeration callbacks can hand on what they were given
// without a test of their own.
std::string Truncated(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > 255) s.resize(255);  // the records keep 255 characters and a terminator
  return s;
}

// Inserting at the head leaves a list in the reverse of the order its items were reported in. The
// insert shifts the elements already there, so no pointer into a list may be held across a call.
template <class T>
void PushFront(std::vector<T>& list, T item) {
  list.insert(list.begin(), std::move(item));
}

// ---------------------------------------------------------------- enumeration

struct DriverEnum {
  // These pointers are borrowed. The two interfaces belong to references local to one pass of the
  // loop in EnumerateDrivers, and driver points into the list being walked, so the record is good
  // for that one EnumDevices call.
  gfx::DirectDraw* dd = nullptr;
  gfx::Direct3D* d3d = nullptr;
  SDL_Window* window = nullptr;
  CrDriverInfo* driver = nullptr;
};

// DirectDraw reports the primary display driver with a null GUID; such an entry keeps the default
// hasGuid and guid. Returning true asks for the next driver.
bool EnumDriverCallback(const gfx::Guid* guid, const char* description, const char* name, void* context) {
  auto* list = static_cast<CrDriverList*>(context);
  CrDriverInfo d;
  if (guid) {
    d.hasGuid = true;
    d.guid = *guid;
  }
  d.name = Truncated(name);
  d.description = Truncated(description);
  PushFront(*list, std::move(d));
  return true;
}

// Folds the reported modes into one entry per width and height. Rates and depths are gathered as
// two separate lists, so their pairing is lost: 800 x 600 at 16 bits and 60 Hz, then at 32 bits
// and 75 Hz, gives one entry with depths 32, 16 and rates 75, 60, and nothing says that 32 bits at
// 60 Hz was reported.
bool EnumModeCallback(const gfx::SurfaceDesc& mode, void* context) {
  auto* device = static_cast<CrDeviceInfo*>(context);
  const uint32_t bits = mode.pixelFormat.bitCount;
  // A rate of 0 in the list stands for a mode whose description carried no refresh rate.
  const uint32_t refresh = (mode.flags & gfx::kSdRefreshRate) ? mode.refreshRate : 0;
  // Modes of 8 and 24 bits are passed over before the search, so a size offered in those depths
  // alone gets no entry.
  if (bits == 8 || bits == 24) return true;
  for (CrDisplayMode& m : device->modes) {
    if (m.width != static_cast<int32_t>(mode.width) || m.height != static_cast<int32_t>(mode.height)) continue;
    if (std::find(m.refreshRates.begin(), m.refreshRates.end(), refresh) == m.refreshRates.end()) {
      PushFront(m.refreshRates, refresh);
    }
    if (std::find(m.bitDepths.begin(), m.bitDepths.end(), bits) == m.bitDepths.end()) PushFront(m.bitDepths, bits);
    return true;
  }
  CrDisplayMode m;
  m.width = static_cast<int32_t>(mode.width);
  m.height = static_cast<int32_t>(mode.height);
  m.refreshRates.push_back(refresh);
  m.bitDepths.push_back(bits);
  PushFront(device->modes, std::move(m));
  return true;
}

// Formats end up last reported first. That order matters to crCreateDevice, where the later entry
// of two equal formats wins, which is the one reported earlier.
bool EnumZBufferCallback(const gfx::PixelFormat& format, void* context) {
  PushFront(static_cast<CrDeviceInfo*>(context)->zBufferFormats, CrPixelFormat::ZBuffer(format));
  return true;
}

bool EnumTextureFormatCallback(const gfx::PixelFormat& format, void* context) {
  PushFront(static_cast<CrDeviceInfo*>(context)->textureFormats, CrPixelFormat::Texture(format));
  return true;
}

// The texture formats need a device: one is made on a 640 x 480 surface of a full-screen
// 16-bit mode, in plain memory first and then in video memory.
void EnumTextureFormats(const DriverEnum& e, CrDeviceInfo& device) {
  // DirectDraw changes the display mode for a window that holds the exclusive full-screen level,
  // so the level is taken before the mode is set.
  e.dd->SetCooperativeLevel(e.window, gfx::kCoopFullscreen | gfx::kCoopExclusive);
  e.dd->SetDisplayMode(640, 480, 16, 0, 0);
  const uint32_t attempts[2] = {gfx::kCaps3DDevice | gfx::kCapsOffscreenPlain,
                                gfx::kCaps3DDevice | gfx::kCapsVideoMemory};
  for (uint32_t caps : attempts) {
    gfx::SurfaceDesc desc;
    desc.flags = gfx::kSdCaps | gfx::kSdWidth | gfx::kSdHeight;
    desc.width = 640;
    desc.height = 480;
    desc.caps.caps = caps;
    gfx::Ref<gfx::Surface> surface;
    gfx::Ref<gfx::Device> test;
    // A failed step moves on to the other kind of memory. Both references live for one attempt,
    // and the device, declared last, is released before its surface. If both attempts fail, the
    // device stays in the list with no texture formats.
    if (gfx::Failed(e.dd->CreateSurface(desc, &surface))) continue;
    if (gfx::Failed(e.d3d->CreateDevice(device.desc.deviceGuid, surface.get(), &test))) continue;
    test->EnumTextureFormats(&EnumTextureFormatCallback, &device);
    break;
  }
  e.dd->SetCooperativeLevel(e.window, gfx::kCoopNormal);
}

// Devices without hardware rasterization are skipped, with true returned so that the enumeration
// goes on. A driver that offers nothing else ends with an empty device list and is removed by
// EnumerateDrivers.
bool EnumDeviceCallback(const char* description, const char* name, const gfx::DeviceDesc& desc, void* context) {
  auto* e = static_cast<DriverEnum*>(context);
  if (!(desc.devCaps & gfx::kDevCapsHwRasterization)) return true;
  CrDeviceInfo device;
  device.name = Truncated(name);
  device.description = Truncated(description);
  device.desc = desc;
  // The modes are asked of the driver but stored with the device, so two devices of one driver
  // hold a copy each.
  e->dd->EnumDisplayModes(gfx::kEnumModesRefreshRates, nullptr, &EnumModeCallback, &device);
  e->d3d->EnumZBufferFormats(desc.deviceGuid, &EnumZBufferCallback, &device);
  EnumTextureFormats(*e, device);
  PushFront(e->driver->devices, std::move(device));
  return true;
}

// Works in two passes: the driver list is completed first, then each entry is opened and filled.
// The second pass hands out the address of an entry, which a driver inserted in the meantime would
// make invalid.
void EnumerateDrivers(CrDriverList& drivers, SDL_Window* window) {
  gfx::DirectDrawEnumerateEx(&EnumDriverCallback, &drivers, gfx::kEnumDriversNonDisplayDevices);
  for (CrDriverInfo& driver : drivers) {
    gfx::Ref<gfx::DirectDraw> dd;
    gfx::Ref<gfx::Direct3D> d3d;
    // A driver whose objects cannot be made keeps no device and is dropped below.
    if (gfx::Failed(gfx::DirectDrawCreateEx(driver.GuidPointer(), &dd))) continue;
    if (gfx::Failed(dd->QueryDirect3D(&d3d))) continue;
    DriverEnum e{dd.get(), d3d.get(), window, &driver};
    d3d->EnumDevices(&EnumDeviceCallback, &e);
  }
  std::erase_if(drivers, [](const CrDriverInfo& d) { return d.devices.empty(); });
}

// ---------------------------------------------------------------- device objects

void ReleaseDeviceObjects(CrContext& c) {
  // The back buffer is unlocked while it still exists, then the objects go in the reverse of their
  // creation: the device, its surfaces, Direct3D and last DirectDraw. The window, the driver list
  // and the selection stay, so crCreateDevice can call this and build again from the same
  // selection.
  if (c.backBufferLocked && c.backBuffer) c.backBuffer->Unlock(nullptr);
  c.backBufferLocked = false;
  c.backBufferLock = gfx::LockedRect{};
  for (auto& s : c.boundSurface) s.Reset();
  std::fill(std::begin(c.boundTexture), std::end(c.boundTexture), -1);
  c.device.Reset();
  c.zBuffer.Reset();
  c.backBuffer.Reset();
  c.primarySurface.Reset();
  c.direct3D.Reset();
  c.directDraw.Reset();
  c.frameOk = false;
  c.deviceLost = false;
  c.sceneOpen = false;
}

// Gives the display back after a failed creation: the normal cooperative level and the desktop
// mode, and nothing of the attempt kept.
int FailCreate(CrContext& c, int code) {
  // The display calls need the DirectDraw object and so come before the release that drops it; the
  // test covers a failure to create that object at all. The code is handed back so that a caller
  // can clean up and return in one statement.
  if (c.directDraw) {
    c.directDraw->RestoreDisplayMode();
    c.directDraw->SetCooperativeLevel(c.window ? c.window->Handle() : nullptr, gfx::kCoopNormal);
  }
  ReleaseDeviceObjects(c);
  LogGeneral("crCreateDevice: failed with %d\n", code);
  return code;
}

// Without a created window nothing is placed, and the creation goes on regardless.
void PlaceWindow(CrContext& c, int width, int height, bool windowed) {
  platform::Window* w = c.window;
  if (!w || !w->IsCreated()) return;
  // The window shows a picture of the device's size; full screen scales it to the desktop.
  w->SetPictureSize(width, height);
  // Windowed, full screen is left before the new size is set; for full screen the size is set
  // first and the switch follows. With a dialog frame of 3 and a caption of 20, a 640 x 480
  // picture would ask for 640 + 6 by 480 + 20 + 6, that is 646 x 506.
  if (windowed) {
    w->SetFullscreen(false);
    // The window's frame metrics are zero here, so the outer size is the client size.
    w->SetClientSize(width + 2 * platform::GetSystemMetrics(platform::kSmCxDlgFrame),
                     height + platform::GetSystemMetrics(platform::kSmCyCaption) +
                         2 * platform::GetSystemMetrics(platform::kSmCyDlgFrame));
    SDL_SetWindowPosition(w->Handle(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    w->Show(true);
  } else {
    w->SetClientSize(width, height);
    w->SetFullscreen(true);
    w->Show(true);
  }
}

// The flags name the fields that hold a value. A caller that fills a further field must add its
// flag, as the depth buffer does for its pixel format.
gfx::SurfaceDesc SizedDesc(uint32_t caps, int width, int height) {
  gfx::SurfaceDesc d;
  d.flags = gfx::kSdCaps | gfx::kSdWidth | gfx::kSdHeight;
  d.width = static_cast<uint32_t>(width);
  d.height = static_cast<uint32_t>(height);
  d.caps.caps = caps;
  return d;
}

// Compares addresses and does not read through the pointers passed in, so null gives false. The
// device must belong to the given driver; one from another driver's list is refused.
bool InList(const CrContext& c, const CrDriverInfo* driver, const CrDeviceInfo* device) {
  for (const CrDriverInfo& d : c.drivers) {
    if (&d != driver) continue;
    for (const CrDeviceInfo& dev : d.devices) {
      if (&dev == device) return true;
    }
  }
  return false;
}

}  // namespace

// Fills a list of its own and leaves the context's drivers and selection alone. The back end
// object lives until the return, so the whole enumeration runs on it.
CrDriverList crDriverListOf(const gfx::DeviceDescription& description) {
  // The enumeration itself, on a recording back end that answers from the description.
  const gfx::ScopedBackend answering(gfx::CreateRecordingBackend(description));
  CrDriverList list;
  EnumerateDrivers(list, nullptr);
  return list;
}

// ---------------------------------------------------------------- start-up

int crInit(platform::Window* window, int force) {
  // Device objects and the selection are dropped before the enumeration, which replaces the list
  // the selection points into.
  CrContext& c = Cr();
  ReleaseDeviceObjects(c);
  c.selectedDriver = nullptr;
  c.selectedDevice = nullptr;
  c.window = window;
  // A back end that is already in place is kept. A failure to make one is logged and no more: the
  // enumeration and the tables still follow, and the result is 0 as well.
  if (!gfx::CurrentBackend() && window && window->IsCreated()) {
    std::string error;
    if (gfx::Failed(gfx::UseWindow(window->Handle(), &error))) {
      LogGeneral("crInit: no graphics device (%s)\n", error.c_str());
    }
  }
  crEnumerateDrivers(force);
  crInitFontTables();
  crInitSinTable();
  crInitSqrtTable();
  return 0;
}

// A zero force tries the cache file first and enumerates when it is missing or refused. A nonzero
// force skips the reading but still writes the new list to the file. Both ways return 0, so
// finding no driver shows in an empty list and not in the result.
int crEnumerateDrivers(int force) {
  CrContext& c = Cr();
  crFreeDriverList();
  if (!force) {
    std::string bytes;
    if (platform::ReadWholeFile(kCrCacheFile, bytes) && crReadDriverCache(bytes)) return 0;
  }
  EnumerateDrivers(c.drivers, c.window ? c.window->Handle() : nullptr);
  // A cache that cannot be written only costs the next start the enumeration.
  platform::WriteFileAtomic(kCrCacheFile, crWriteDriverCache());
  return 0;
}

const CrDriverList& crGetDriverList() { return Cr().drivers; }

// The selection points into the list, so the two are cleared together.
void crFreeDriverList() {
  CrContext& c = Cr();
  c.drivers.clear();
  c.selectedDriver = nullptr;
  c.selectedDevice = nullptr;
}

// On -1 the earlier selection stays. The casts drop a const that the entries themselves do not
// have, since InList has just found them in the context's own list; crCreateDevice later writes
// the driver's caps through the pointer. The selection is stored before the texture formats are
// set up again.
int crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) {
  CrContext& c = Cr();
  if (!InList(c, driver, device)) return -1;
  c.selectedDriver = const_cast<CrDriverInfo*>(driver);
  c.selectedDevice = const_cast<CrDeviceInfo*>(device);
  crTShutdown();
  crTInitFormats();
  return 0;
}

// Returns 0 or the code of the step that failed. kCrNoZBufferFormat comes back before anything is
// touched, so an earlier device lives on; after a later failure no device is left. The bit depth
// and refresh rate matter in full screen alone.
int crCreateDevice(int width, int height, int bitsPerPixel, uint32_t maxZBits, uint32_t maxStencilBits,
                   int refreshRate, int windowed) {
  CrContext& c = Cr();
  // 1. The depth-buffer format: the deepest within the maxima, a later format winning a tie.
  const CrPixelFormat* chosen = nullptr;
  uint32_t bestZ = 0, bestStencil = 0;
  if (c.selectedDevice) {
    for (const CrPixelFormat& f : c.selectedDevice->zBufferFormats) {
      // Neither depth nor stencil may fall below the best so far. With maxima of 24 and 8, the
      // list 16/0, 24/8, 24/0 settles on 24/8, because the last has less stencil; a 16/8 at the
      // head would likewise keep out a 24/0 behind it.
      if (f.zBufferBitDepth <= maxZBits && f.zBufferBitDepth >= bestZ && f.stencilBitDepth <= maxStencilBits &&
          f.stencilBitDepth >= bestStencil) {
        chosen = &f;
        bestZ = f.zBufferBitDepth;
        bestStencil = f.stencilBitDepth;
      }
    }
  }
  // No chosen format also covers no selected device. Past this line both selection pointers are
  // set, since crSelectDevice stores them as a pair.
  if (!chosen || width <= 0 || height <= 0) return kCrNoZBufferFormat;
  const CrPixelFormat zFormat = *chosen;

  // 2. Nothing of an earlier device survives: its batches, surfaces and objects.
  crResetSortedBatches();
  ReleaseDeviceObjects(c);

  // 3. The window.
  PlaceWindow(c, width, height, windowed != 0);
  SDL_Window* window = c.window ? c.window->Handle() : nullptr;

  // 4. The display and 3D objects of the selected driver.
  if (gfx::Failed(gfx::DirectDrawCreateEx(c.selectedDriver->GuidPointer(), &c.directDraw))) {
    return FailCreate(c, kCrNoDirectDraw);
  }
  if (gfx::Failed(c.directDraw->QueryDirect3D(&c.direct3D))) return FailCreate(c, kCrNoDirect3D);
  // Cleared first, so values from an earlier creation do not remain if the call fills nothing in.
  c.selectedDriver->caps = gfx::DriverCaps{};
  c.directDraw->GetCaps(&c.selectedDriver->caps, nullptr);

  // 5. Cooperative level.
  const uint32_t level = windowed ? gfx::kCoopNormal | gfx::kCoopFpuSetup
                                  : gfx::kCoopFullscreen | gfx::kCoopExclusive | gfx::kCoopFpuSetup;
  if (gfx::Failed(c.directDraw->SetCooperativeLevel(window, level))) return FailCreate(c, kCrCooperativeLevel);

  // 6. Primary surface and back buffer.
  if (windowed) {
    // In a window the primary surface is the shared desktop, so drawing goes to a separate plain
    // surface and a clipper bound to the window confines what is copied to the primary.
    gfx::SurfaceDesc primary;
    primary.flags = gfx::kSdCaps;
    primary.caps.caps = gfx::kCapsPrimarySurface;
    if (gfx::Failed(c.directDraw->CreateSurface(primary, &c.primarySurface))) {
      return FailCreate(c, kCrWindowedPrimary);
    }
    const gfx::SurfaceDesc back = SizedDesc(gfx::kCaps3DDevice | gfx::kCapsOffscreenPlain, width, height);
    if (gfx::Failed(c.directDraw->CreateSurface(back, &c.backBuffer))) return FailCreate(c, kCrWindowedBackBuffer);
    gfx::Ref<gfx::Clipper> clipper;
    if (gfx::Failed(c.directDraw->CreateClipper(0, &clipper))) return FailCreate(c, kCrClipperCreate);
    if (gfx::Failed(clipper->SetHWnd(0, window))) return FailCreate(c, kCrClipperWindow);
    if (gfx::Failed(c.primarySurface->SetClipper(clipper.get()))) return FailCreate(c, kCrClipperAttach);
  } else {
    if (gfx::Failed(c.directDraw->SetDisplayMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                 static_cast<uint32_t>(bitsPerPixel),
                                                 static_cast<uint32_t>(refreshRate), 0))) {
      return FailCreate(c, kCrDisplayMode);
    }
    gfx::SurfaceDesc chain;
    chain.flags = gfx::kSdCaps | gfx::kSdBackBufferCount;
    chain.backBufferCount = 1;
    chain.caps.caps = gfx::kCapsPrimarySurface | gfx::kCapsFlip | gfx::kCapsComplex | gfx::kCaps3DDevice |
                      gfx::kCapsVideoMemory;
    // A chain that does not fit in video memory is asked for once more without that demand.
    if (gfx::Failed(c.directDraw->CreateSurface(chain, &c.primarySurface))) {
      chain.caps.caps &= ~gfx::kCapsVideoMemory;
      if (gfx::Failed(c.directDraw->CreateSurface(chain, &c.primarySurface))) return FailCreate(c, kCrFlipChain);
    }
    // The back buffer was made as part of the chain, so it is fetched from the primary surface and
    // not created.
    gfx::SurfaceCaps backCaps;
    backCaps.caps = gfx::kCapsBackBuffer;
    if (gfx::Failed(c.primarySurface->GetAttachedSurface(backCaps, &c.backBuffer))) {
      return FailCreate(c, kCrFlipBackBuffer);
    }
  }

  // 7. Depth buffer.
  gfx::SurfaceDesc z = SizedDesc(gfx::kCapsZBuffer | gfx::kCapsVideoMemory, width, height);
  z.flags |= gfx::kSdPixelFormat;
  z.pixelFormat = zFormat.format;
  if (gfx::Failed(c.directDraw->CreateSurface(z, &c.zBuffer))) return FailCreate(c, kCrZBufferSurface);
  c.zBufferFormat = zFormat;
  c.stencilDepth = zFormat.stencilBitDepth;
  // Attached before the device is made, because a Direct3D 7 device takes up the depth buffer
  // found on its render target at creation.
  if (gfx::Failed(c.backBuffer->AddAttachedSurface(c.zBuffer.get()))) return FailCreate(c, kCrZBufferAttach);

  // 8. The 3D device.
  if (gfx::Failed(c.direct3D->CreateDevice(c.selectedDevice->desc.deviceGuid, c.backBuffer.get(), &c.device))) {
    return FailCreate(c, kCrDeviceCreate);
  }

  // 9. The starting state.
  c.screenWidth = width;
  // The size must be stored before crSetSmoothOffset below, which divides by it: 0.3 pixels on a
  // width of 640 gives 0.00046875.
  c.screenHeight = height;
  c.windowed = windowed != 0;
  crSetViewport(-1, -1, -1, -1);
  crSetClearColor(0x00FF0000u);
  // What was cached for an earlier device says nothing about the new one, so the caches are reset
  // before the first cached states are set.
  crResetStateCaches();
  SetCachedRenderState(gfx::kRsLighting, 0);
  SetCachedRenderState(gfx::kRsColorVertex, 0);
  gfx::BltFx black;
  c.backBuffer->Blt(nullptr, nullptr, nullptr, gfx::kBltColorFill | gfx::kBltWait, &black);
  // Full screen owns the visible surface and clears it too; in a window this would paint over the
  // desktop.
  if (!windowed) c.primarySurface->Blt(nullptr, nullptr, nullptr, gfx::kBltColorFill | gfx::kBltWait, &black);
  crSetSmoothOffset(0.3f);
  c.deviceLost = false;
  // Set last, after the steps that can fail, so a failed creation leaves it false.
  c.frameOk = true;
  return 0;
}

// The order matters: the cooperative level needs DirectDraw, the texture stages are emptied before
// the textures are freed, and the buffers go before the Direct3D object that made them.
int crShutdown() {
  CrContext& c = Cr();
  if (c.directDraw) c.directDraw->SetCooperativeLevel(c.window ? c.window->Handle() : nullptr, gfx::kCoopNormal);
  if (c.device) {
    for (uint32_t stage = 0; stage < kCrTextureStages; ++stage) c.device->SetTexture(stage, nullptr);
  }
  crTShutdown();
  // Buffers their owners did not destroy go with the device.
  for (int ring = 0; ring < kCrMaxBufferRings; ++ring) crDestroyBufferRing(ring);
  // Rings have already destroyed their own buffers; this pass takes the single ones, and
  // crDestroyBuffer ignores an empty slot.
  for (int handle = 0; handle < kCrMaxVertexBuffers; ++handle) crDestroyBuffer(handle);
  ReleaseDeviceObjects(c);
  crFreeBatchMemory();
  crFreeDriverList();
  return 0;
}

int crIsWindowed() { return Cr().windowed ? 1 : 0; }

// Borrowed from the context and null while no device exists; it ends with the next release of the
// device objects.
gfx::Surface* crGetPrimarySurface() { return Cr().primarySurface.get(); }

}  // namespace kvz
