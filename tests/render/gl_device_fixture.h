// What the renderer's OpenGL pixel tests share: an offscreen device made through the renderer
// core, a test fixture that makes it or skips, and the back buffer read through the renderer's
// own lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "platform/gfx/backend.h"
#include "render/math.h"
#include "render/renderer.h"

namespace kvz::test {

// Mesa's software rasteriser draws on the test's own thread: the same pixels every run and no
// extra threads on a shared machine. Set before any context exists; the environment wins.
[[maybe_unused]] inline const bool kRasteriseOnTestThread = ::setenv("LP_NUM_THREADS", "0", 0) == 0;

// Makes an OpenGL back end (windowless first, then a hidden window) whose presents do not wait
// for the next retrace, makes it current and creates a windowed 32-bit device of w x h through the renderer core. Null with the reason in
// `error` when no OpenGL 3.3 core context can be made here; the caller skips then.
inline std::shared_ptr<platform::gfx::Backend> CreateGlDevice(int w, int h, std::string& error) {
  using namespace platform::gfx;
  std::shared_ptr<Backend> backend = CreateOpenGLBackend(OpenGLOptions{nullptr, true}, &error);
  if (!backend) backend = CreateOpenGLBackend(OpenGLOptions{nullptr, false}, &error);
  if (!backend) return nullptr;
  backend->SetRetraceWait(false);
  SetCurrentBackend(backend);
  if (crInit(nullptr, 1) != 0 || crGetDriverList().empty()) {
    error = "crInit failed";
    return nullptr;
  }
  const CrDriverInfo& driver = crGetDriverList().at(0);
  if (driver.devices.empty() || crSelectDevice(&driver, &driver.devices.at(0)) != 0 ||
      crCreateDevice(w, h, 32, 24, 8, 0, 1) != 0) {
    error = "the device cannot be created";
    return nullptr;
  }
  Cr().crTextureDepth = 32;
  return backend;
}

// A pixel test on an offscreen device of W x H: SetUp makes it (and skips the test where no
// OpenGL 3.3 core context can be had), TearDown gives the renderer and the file system back.
// A derived SetUp goes on only when `backend_` is set.
template <int W, int H>
class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crResetContext();
    FileSystem().UnmountAll();
    std::string error;
    backend_ = CreateGlDevice(W, H, error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
  }
  void TearDown() override {
    crResetContext();
    platform::gfx::ResetCurrentBackend();
    FileSystem().UnmountAll();
  }

  std::shared_ptr<platform::gfx::Backend> backend_;
};

// The back buffer's w x h pixels as 0xFFRRGGBB, top row first, read through crReadPixel.
inline std::vector<uint32_t> ReadBackBuffer(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (crLockBackBuffer() != 0) return px;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0;
      crReadPixel(x, y, &r, &g, &b);
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          MakeArgb(0xFF, static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
    }
  }
  crUnlockBackBuffer();
  return px;
}

}  // namespace kvz::test
