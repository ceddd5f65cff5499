// The display configuration: a choice of driver, device, mode, depth buffer, render depth and
// refresh rate from the renderer's driver list, read from the Settings key at start-up or taken
// from the setup sheet's defaults, and the making of the device from it.
#pragma once

#include <cstdint>
#include <string>

#include "render/render_services.h"

namespace kvz {

struct DisplayOptions;

struct DisplayChoice {
  const CrDriverInfo* driver = nullptr;
  const CrDeviceInfo* device = nullptr;
  const CrDisplayMode* mode = nullptr;
  int zBufferIndex = -1;  // positions in the device's and the mode's lists
  int bitDepthIndex = -1;
  int refreshIndex = -1;  // -1: none, the device's default rate
  bool windowed = false;

  const CrZBufferFormat* ZBuffer() const;
  uint32_t BitDepth() const;
  uint32_t Refresh() const;  // 0 when none was chosen
  // Driver, device, mode, depth buffer and render depth all chosen.
  bool Complete() const;
};

// "%s (%s)" of a driver's name and description, as "DirectDrawDevice" stores it.
std::string DriverText(const CrDriverInfo& driver);
// "%dx%d" of a mode, as "GraphicsMode" stores it.
std::string ModeText(const CrDisplayMode& mode);

// Start-up's configuration from the Settings key: matches the stored driver, device, mode,
// depth buffer, render depth and refresh rate against the driver list, reads the display
// options, and makes the device when everything was found. Returns the complete-configuration
// flag: false when something was missing, true when everything was found (the device may still
// have been refused) or the key did not open.
bool ConfigureDisplayFromSettings();

// The setup sheet's choice rules, one per list, as positions in the renderer's lists (-1 when a
// list is empty): the last driver whose description contains "primary" in any case (else the
// first); the driver's device named platform::gfx::kHardwareDeviceName (this engine's hardware
// renderer, else the first); of the modes at least 640 x 480, 640x480
// (else the first of them); the depth buffer with 16 depth bits and no stencil (else the first);
// render depth 16 (else the first); the last refresh rate of 70 or less (else the first).
int DefaultDriverIndex(const CrDriverList& drivers);
int DefaultDeviceIndex(const CrDriverInfo& driver);
bool ModeOffered(const CrDisplayMode& mode);
int DefaultModeIndex(const CrDeviceInfo& device);
int DefaultZBufferIndex(const CrDeviceInfo& device);
int DefaultBitDepthIndex(const CrDisplayMode& mode);
int DefaultRefreshIndex(const CrDisplayMode& mode);
// The setup sheet's words for a list entry (its lists store positions, so only the words of the
// driver, the device and the mode are stored): a depth-buffer format by its depth bits without
// the stencil and its stencil bits ("24-bit depth, 8-bit stencil", "16-bit depth"), a render
// depth ("16-bit colour"), a refresh rate ("60 Hz"; 0, the driver's default, "the desktop's
// rate").
std::string ZBufferText(const CrZBufferFormat& format);
std::string BitDepthText(uint32_t bits);
std::string RefreshText(uint32_t hertz);

// Selects the device and makes it at the chosen mode; then bump mapping is on when
// "DetailTextures" is 2 and the device can do it (otherwise DetailTextures becomes 0), and the
// texture depth follows "TexQuality". Nothing is made for an incomplete choice.
void MakeDisplayDevice(const DisplayChoice& choice, DisplayOptions& options);

}  // namespace kvz
