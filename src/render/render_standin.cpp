// The renderer stand-in: see render_standin.h.
#include "render/render_standin.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "game/frame_state.h"
#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"

namespace kvz {
namespace {

namespace gfx = platform::gfx;

RenderServices*& Installed() {
  static RenderServices* installed = nullptr;
  return installed;
}

// Adds one enumerated mode: a new size gets its own entry; depths and rates are prepended, as
// the renderer's enumeration builds its lists.
void AddMode(std::vector<CrDisplayMode>& modes, int32_t width, int32_t height, uint32_t bitDepth, uint32_t refresh) {
  auto it = std::find_if(modes.begin(), modes.end(),
                         [&](const CrDisplayMode& m) { return m.width == width && m.height == height; });
  if (it == modes.end()) {
    modes.push_back(CrDisplayMode{width, height, {}, {}});
    it = modes.end() - 1;
  }
  if (std::find(it->bitDepths.begin(), it->bitDepths.end(), bitDepth) == it->bitDepths.end())
    it->bitDepths.insert(it->bitDepths.begin(), bitDepth);
  if (std::find(it->refreshRates.begin(), it->refreshRates.end(), refresh) == it->refreshRates.end())
    it->refreshRates.insert(it->refreshRates.begin(), refresh);
}

CrDeviceDesc DescOf(const gfx::DeviceDesc& desc) {
  return CrDeviceDesc{desc.textureOpCaps, desc.maxSimultaneousTextures};
}

// The device layer's identities of the enumerated drivers and devices, by list position.
struct DriverIds {
  bool hasGuid = false;
  gfx::Guid guid;
  std::vector<gfx::Guid> devices;
};

struct Enumeration {
  CrDriverList drivers;
  std::vector<DriverIds> ids;
};

struct EnumDriver {
  bool hasGuid;
  gfx::Guid guid;
  std::string name;
  std::string description;
};

struct EnumDevice {
  std::string name;
  gfx::DeviceDesc desc;
};

Enumeration Enumerate() {
  Enumeration out;
  std::vector<EnumDriver> found;
  gfx::DirectDrawEnumerateEx(
      [](const gfx::Guid* guid, const char* description, const char* name, void* context) {
        auto* list = static_cast<std::vector<EnumDriver>*>(context);
        list->push_back(EnumDriver{guid != nullptr, guid ? *guid : gfx::Guid(), name ? name : "",
                                   description ? description : ""});
        return true;
      },
      &found, gfx::kEnumDriversNonDisplayDevices);
  for (const EnumDriver& driver : found) {
    gfx::Ref<gfx::DirectDraw> dd;
    if (gfx::Failed(gfx::DirectDrawCreateEx(driver.hasGuid ? &driver.guid : nullptr, &dd))) continue;
    gfx::Ref<gfx::Direct3D> d3d;
    if (gfx::Failed(dd->QueryDirect3D(&d3d))) continue;
    std::vector<CrDisplayMode> modes;
    dd->EnumDisplayModes(
        gfx::kEnumModesRefreshRates, nullptr,
        [](const gfx::SurfaceDesc& mode, void* context) {
          AddMode(*static_cast<std::vector<CrDisplayMode>*>(context), static_cast<int32_t>(mode.width),
                  static_cast<int32_t>(mode.height), mode.pixelFormat.bitCount, mode.refreshRate);
          return true;
        },
        &modes);
    std::vector<EnumDevice> devices;
    d3d->EnumDevices(
        [](const char*, const char* name, const gfx::DeviceDesc& desc, void* context) {
          static_cast<std::vector<EnumDevice>*>(context)->push_back(EnumDevice{name ? name : "", desc});
          return true;
        },
        &devices);
    CrDriverInfo info;
    info.name = driver.name;
    info.description = driver.description;
    DriverIds ids{driver.hasGuid, driver.guid, {}};
    for (const EnumDevice& device : devices) {
      CrDeviceInfo deviceInfo;
      deviceInfo.name = device.name;
      deviceInfo.desc = DescOf(device.desc);
      deviceInfo.modes = modes;
      d3d->EnumZBufferFormats(
          device.desc.deviceGuid,
          [](const gfx::PixelFormat& format, void* context) {
            static_cast<std::vector<CrZBufferFormat>*>(context)->push_back(
                CrZBufferFormat{format.ZBufferDepth(), format.StencilDepth()});
            return true;
          },
          &deviceInfo.zBufferFormats);
      info.devices.push_back(std::move(deviceInfo));
      ids.devices.push_back(device.desc.deviceGuid);
    }
    out.drivers.push_back(std::move(info));
    out.ids.push_back(std::move(ids));
  }
  return out;
}

}  // namespace

bool SupportsBumpMapping(const CrDeviceDesc& desc) {
  const uint32_t both = kTexOpCapsBumpEnvMap | kTexOpCapsBumpEnvMapLuminance;
  return (desc.textureOpCaps & both) == both && desc.maxSimultaneousTextures >= 3;
}

CrDriverList EnumerateDrivers() { return Enumerate().drivers; }

CrDriverList StandardDriverList() {
  const gfx::DeviceDescription description = gfx::DefaultDeviceDescription();
  CrDriverList drivers;
  for (const gfx::DriverSpec& driver : description.drivers) {
    std::vector<CrDisplayMode> modes;
    for (const gfx::DisplayModeSpec& mode : driver.modes) {
      for (uint32_t depth : mode.bitDepths) {
        for (uint32_t rate : mode.refreshRates) {
          AddMode(modes, static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height), depth, rate);
        }
      }
    }
    CrDriverInfo info{driver.name, driver.description, {}};
    for (const gfx::DeviceSpec& device : driver.devices) {
      CrDeviceInfo deviceInfo{device.name, {}, modes, DescOf(device.desc)};
      for (const gfx::PixelFormat& z : device.zBufferFormats)
        deviceInfo.zBufferFormats.push_back(CrZBufferFormat{z.ZBufferDepth(), z.StencilDepth()});
      info.devices.push_back(std::move(deviceInfo));
    }
    drivers.push_back(std::move(info));
  }
  return drivers;
}

// The device layer's objects of the made device.
struct RenderStandIn::Objects {
  std::vector<DriverIds> ids;
  gfx::Ref<gfx::DirectDraw> dd;
  gfx::Ref<gfx::Direct3D> d3d;
  gfx::Ref<gfx::Surface> primary;
  gfx::Ref<gfx::Surface> back;
  gfx::Ref<gfx::Surface> z;
  gfx::Ref<gfx::Clipper> clipper;
  gfx::Ref<gfx::Device> device;
  bool fullscreen = false;
};

RenderStandIn::RenderStandIn() : objects_(std::make_unique<Objects>()) {}
RenderStandIn::~RenderStandIn() = default;

int RenderStandIn::crInit(platform::Window* window, int) {
  ReleaseDevice();
  window_ = window;
  driver_ = nullptr;
  device_ = nullptr;
  std::string error;
  if (window != nullptr && window->IsCreated() && gfx::Failed(gfx::UseWindow(window->Handle(), &error))) {
    LogGeneral("crInit: no graphics device (%s)\n", error.c_str());
  }
  Enumeration enumeration = Enumerate();
  drivers_ = std::move(enumeration.drivers);
  objects_->ids = std::move(enumeration.ids);
  return 0;
}

void RenderStandIn::crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) {
  driver_ = driver;
  device_ = device;
}

void RenderStandIn::ReleaseDevice() {
  Objects& o = *objects_;
  if (o.dd && o.fullscreen) o.dd->RestoreDisplayMode();
  if (o.dd && window_ != nullptr && window_->IsCreated()) o.dd->SetCooperativeLevel(window_->Handle(), gfx::kCoopNormal);
  o.device.Reset();
  o.z.Reset();
  o.back.Reset();
  o.clipper.Reset();
  o.primary.Reset();
  o.d3d.Reset();
  o.dd.Reset();
  o.fullscreen = false;
}

int RenderStandIn::crCreateDevice(int width, int height, int bitsPerPixel, int zBits, int stencilBits,
                                  int refreshRate, bool windowed) {
  ReleaseDevice();
  if (window_ == nullptr || !window_->IsCreated() || driver_ == nullptr || device_ == nullptr) return -1;
  if (width <= 0 || height <= 0) return -1;
  const size_t driverIndex = static_cast<size_t>(driver_ - drivers_.data());
  const size_t deviceIndex = static_cast<size_t>(device_ - driver_->devices.data());
  if (driverIndex >= objects_->ids.size() || deviceIndex >= objects_->ids[driverIndex].devices.size()) return -1;
  const DriverIds& ids = objects_->ids[driverIndex];
  Objects& o = *objects_;
  SDL_Window* handle = window_->Handle();

  window_->SetFullscreen(false);
  window_->SetClientSize(width, height);
  if (gfx::Failed(gfx::DirectDrawCreateEx(ids.hasGuid ? &ids.guid : nullptr, &o.dd))) return -2;
  if (gfx::Failed(o.dd->QueryDirect3D(&o.d3d))) return -2;
  const auto fail = [this](int code) {
    ReleaseDevice();
    return code;
  };
  if (windowed) {
    if (gfx::Failed(o.dd->SetCooperativeLevel(handle, gfx::kCoopNormal | gfx::kCoopFpuSetup))) return fail(-3);
    gfx::SurfaceDesc primary;
    primary.flags = gfx::kSdCaps;
    primary.caps.caps = gfx::kCapsPrimarySurface;
    if (gfx::Failed(o.dd->CreateSurface(primary, &o.primary))) return fail(-4);
    gfx::SurfaceDesc back;
    back.flags = gfx::kSdCaps | gfx::kSdWidth | gfx::kSdHeight;
    back.width = static_cast<uint32_t>(width);
    back.height = static_cast<uint32_t>(height);
    back.caps.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3DDevice;
    if (gfx::Failed(o.dd->CreateSurface(back, &o.back))) return fail(-5);
    if (gfx::Failed(o.dd->CreateClipper(0, &o.clipper)) || gfx::Failed(o.clipper->SetHWnd(0, handle)) ||
        gfx::Failed(o.primary->SetClipper(o.clipper.get())))
      return fail(-6);
  } else {
    if (gfx::Failed(o.dd->SetCooperativeLevel(handle, gfx::kCoopFullscreen | gfx::kCoopExclusive | gfx::kCoopFpuSetup)))
      return fail(-3);
    if (gfx::Failed(o.dd->SetDisplayMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                         static_cast<uint32_t>(bitsPerPixel), static_cast<uint32_t>(refreshRate), 0)))
      return fail(-3);
    o.fullscreen = true;
    gfx::SurfaceDesc primary;
    primary.flags = gfx::kSdCaps | gfx::kSdBackBufferCount;
    primary.caps.caps = gfx::kCapsPrimarySurface | gfx::kCapsFlip | gfx::kCapsComplex | gfx::kCaps3DDevice;
    primary.backBufferCount = 1;
    if (gfx::Failed(o.dd->CreateSurface(primary, &o.primary))) return fail(-4);
    gfx::SurfaceCaps backCaps;
    backCaps.caps = gfx::kCapsBackBuffer;
    if (gfx::Failed(o.primary->GetAttachedSurface(backCaps, &o.back))) return fail(-5);
  }
  if (zBits > 0) {
    gfx::SurfaceDesc z;
    z.flags = gfx::kSdCaps | gfx::kSdWidth | gfx::kSdHeight | gfx::kSdPixelFormat;
    z.width = static_cast<uint32_t>(width);
    z.height = static_cast<uint32_t>(height);
    z.caps.caps = gfx::kCapsZBuffer | gfx::kCapsVideoMemory;
    z.pixelFormat = gfx::FormatZ(static_cast<uint32_t>(zBits), static_cast<uint32_t>(stencilBits));
    if (gfx::Failed(o.dd->CreateSurface(z, &o.z)) || gfx::Failed(o.back->AddAttachedSurface(o.z.get())))
      return fail(-7);
  }
  if (gfx::Failed(o.d3d->CreateDevice(ids.devices[deviceIndex], o.back.get(), &o.device))) return fail(-8);
  window_->Show(true);
  width_ = width;
  height_ = height;
  windowed_ = windowed;
  framesPresented_ = 0;
  return 0;
}

bool RenderStandIn::HasDevice() { return static_cast<bool>(objects_->device); }

int RenderStandIn::crGetFps() { return static_cast<int>(GetFramesPerSecond()); }

void RenderStandIn::crPresentWindowed() { gfx::RepaintWindow(); }

void RenderStandIn::crShutdown() {
  ReleaseDevice();
  if (window_ != nullptr && window_->IsCreated()) window_->SetFullscreen(false);
}

void RenderStandIn::Present() {
  Objects& o = *objects_;
  if (!o.device) return;
  if (deviceLost) {
    // The surfaces come back once the display is ours again.
    if (gfx::Failed(o.dd->TestCooperativeLevel()) || gfx::Failed(o.dd->RestoreAllSurfaces())) return;
    deviceLost = false;
  }
  gfx::HResult result = gfx::kOk;
  if ((clearColor_ >> 24) == 0) {
    result = o.device->Clear(0, nullptr, gfx::kClearTarget | gfx::kClearZBuffer, clearColor_ | 0xFF000000u, 1.0f, 0);
  }
  if (gfx::Succeeded(result)) result = o.device->BeginScene();
  if (gfx::Succeeded(result)) result = o.device->EndScene();
  if (gfx::Succeeded(result)) {
    if (o.fullscreen) {
      result = o.primary->Flip(nullptr, gfx::kFlipWait);
    } else {
      int x = 0;
      int y = 0;
      SDL_GetWindowPosition(window_->Handle(), &x, &y);
      const gfx::Rect client{x, y, x + width_, y + height_};
      result = o.primary->Blt(&client, o.back.get(), nullptr, gfx::kBltWait, nullptr);
    }
  }
  if (result == gfx::kErrSurfaceLost) deviceLost = true;
  if (gfx::Succeeded(result)) ++framesPresented_;
}

void RenderStandIn::Reset() {
  ReleaseDevice();
  window_ = nullptr;
  drivers_.clear();
  objects_->ids.clear();
  driver_ = nullptr;
  device_ = nullptr;
  width_ = 0;
  height_ = 0;
  windowed_ = true;
  clearColor_ = 0;
  framesPresented_ = 0;
  deviceLost = false;
  frameOk = false;
  crTextureDepth = 16;
  bumpMappingEnabled = false;
  textureSizeShift = -1;
}

RenderStandIn& StandInRenderer() {
  static RenderStandIn standIn;
  return standIn;
}

RenderServices& Renderer() {
  RenderServices* installed = Installed();
  return installed ? *installed : StandInRenderer();
}

void InstallRenderer(RenderServices* renderer) { Installed() = renderer; }

}  // namespace kvz
