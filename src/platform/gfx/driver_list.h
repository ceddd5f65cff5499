// The renderer's list of display drivers with their 3D devices, display modes and depth and
// texture formats, as enumeration (or the capability cache) found them. Start-up and the setup
// sheet read it to match the stored display settings and to fill their lists; it is plain
// device data, kept beside the device's own types so that the application shell below the
// renderer reads it without reaching into the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace kvz {

// A pixel format of a device's depth-buffer or texture-format list. For a depth-buffer format
// the z and stencil depths are also kept apart, as start-up reads them.
struct CrPixelFormat {
  uint32_t zBufferBitDepth = 0;  // depth-buffer formats: the z depth (format.bitCount)
  uint32_t stencilBitDepth = 0;  // depth-buffer formats: the stencil depth
  platform::gfx::PixelFormat format;

  static CrPixelFormat ZBuffer(const platform::gfx::PixelFormat& pf) {
    return CrPixelFormat{pf.ZBufferDepth(), pf.StencilDepth(), pf};
  }
  static CrPixelFormat Texture(const platform::gfx::PixelFormat& pf) { return CrPixelFormat{0, 0, pf}; }
};
using CrZBufferFormat = CrPixelFormat;

// One display size with the depths and refresh rates reported for it (a rate of 0 is the
// driver's default). Lists keep the renderer's order: the last reported value first.
struct CrDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> bitDepths;
  std::vector<uint32_t> refreshRates;
};

using CrDeviceDesc = platform::gfx::DeviceDesc;

// A 3D device with hardware rasterisation.
struct CrDeviceInfo {
  std::string name;  // for example "Direct3D HAL"
  std::string description;
  CrDeviceDesc desc;  // its device GUID is desc.deviceGuid
  std::vector<CrZBufferFormat> zBufferFormats;
  std::vector<CrPixelFormat> textureFormats;
  std::vector<CrDisplayMode> modes;
};

// A display driver and its devices.
struct CrDriverInfo {
  std::string name;
  std::string description;
  bool hasGuid = false;  // false for the primary display driver
  platform::gfx::Guid guid;
  platform::gfx::DriverCaps caps;  // filled when a device is created on the driver
  std::vector<CrDeviceInfo> devices;

  const platform::gfx::Guid* GuidPointer() const { return hasGuid ? &guid : nullptr; }
};

// Drivers in list order: each driver, device, format and mode enumerated was put at the head,
// so the lists hold the reverse of the order the system reported them in. Positions in these
// lists are what the display settings store.
using CrDriverList = std::vector<CrDriverInfo>;

}  // namespace kvz
