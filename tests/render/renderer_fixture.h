// What the renderer tests share: a renderer started on the recording back end in a temporary
// working folder, helpers to read the recorded calls back, and the game's log channels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "platform/gfx/backend.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "support/temp_dir.h"

namespace kvz {
namespace gfx = platform::gfx;
}

namespace kvz::test {

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crResetContext();
    ResetLookupTables();
    FileSystem().UnmountAll();
    LogManager().CloseAll();
  }
  void TearDown() override {
    crResetContext();
    gfx::ResetCurrentBackend();
    FileSystem().UnmountAll();
    LogManager().CloseAll();
  }

  // Installs a recording back end answering from the description.
  void UseBackend(gfx::DeviceDescription description = gfx::DefaultDeviceDescription()) {
    backend_ = gfx::CreateRecordingBackend(std::move(description));
    gfx::SetCurrentBackend(backend_);
  }

  // crInit, the first device of the first driver, and a windowed device of the given size.
  void StartRenderer(int width = 640, int height = 480,
                     gfx::DeviceDescription description = gfx::DefaultDeviceDescription()) {
    UseBackend(std::move(description));
    ASSERT_EQ(crInit(nullptr, 0), 0);
    ASSERT_FALSE(crGetDriverList().empty());
    const CrDriverInfo& driver = crGetDriverList().front();
    ASSERT_FALSE(driver.devices.empty());
    ASSERT_EQ(crSelectDevice(&driver, &driver.devices.front()), 0);
    ASSERT_EQ(crCreateDevice(width, height, 32, 24, 8, 0, 1), 0);
    Cr().crTextureDepth = 32;  // as start-up sets it
  }

  gfx::CallLog& Log() { return backend_->Calls(); }
  void ClearLog() { backend_->Calls().Clear(); }

  // Opens the game's log channels in the working folder; Logged() closes them and returns log.log.
  void CaptureLog() { LogManager().OpenGameLogs(); }
  std::string Logged() {
    LogManager().CloseAll();
    return dir_.Exists("logs/log.log") ? dir_.Read("logs/log.log") : std::string();
  }

  // The calls of one method with their first arguments, as text, for comparing sequences.
  std::vector<std::string> Calls(const std::string& method) {
    std::vector<std::string> out;
    for (const gfx::Call* c : Log().Find(method)) out.push_back(c->ToString());
    return out;
  }

  // The render states set, as (state, value) pairs in order.
  std::vector<std::pair<uint32_t, uint32_t>> RenderStatesSet() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const gfx::Call* c : Log().Find("SetRenderState")) {
      out.emplace_back(static_cast<uint32_t>(c->args[0]), static_cast<uint32_t>(c->args[1]));
    }
    return out;
  }

  // The current value the device holds for a render state or texture-stage state.
  uint32_t DeviceRenderState(uint32_t state) {
    uint32_t v = 0;
    Cr().device->GetRenderState(state, &v);
    return v;
  }
  uint32_t DeviceStageState(uint32_t stage, uint32_t state) {
    uint32_t v = 0;
    Cr().device->GetTextureStageState(stage, state, &v);
    return v;
  }

  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  std::shared_ptr<gfx::Backend> backend_;
};

// The raw texels of one level of one face (0 for a plain texture) of a texture, rows top first.
inline std::vector<uint32_t> LevelTexels(const CrTexture& t, int level, int face = 0, uint32_t* width = nullptr,
                                         uint32_t* height = nullptr) {
  std::vector<uint32_t> out;
  gfx::Ref<gfx::Surface> s = t.surface;
  if (face > 0) {
    gfx::SurfaceCaps caps;
    caps.caps = gfx::kCapsTexture;
    caps.caps2 = gfx::kCaps2CubeMap | (gfx::kCaps2CubeMapPositiveX << face);
    gfx::Ref<gfx::Surface> f;
    if (gfx::Failed(s->GetAttachedSurface(caps, &f))) return out;
    s = f;
  }
  gfx::SurfaceCaps mip;
  mip.caps = gfx::kCapsTexture | gfx::kCapsMipMap;
  mip.caps2 = gfx::kCaps2MipMapSubLevel;
  for (int l = 0; l < level; ++l) {
    gfx::Ref<gfx::Surface> next;
    if (gfx::Failed(s->GetAttachedSurface(mip, &next))) return out;
    s = next;
  }
  gfx::LockedRect lr;
  if (gfx::Failed(s->Lock(nullptr, &lr, gfx::kLockReadOnly))) return out;
  const uint32_t bytes = lr.format.BytesPerPixel();
  for (uint32_t y = 0; y < lr.height; ++y) {
    for (uint32_t x = 0; x < lr.width; ++x) {
      out.push_back(gfx::LoadPixel(lr.Bits() + static_cast<size_t>(y) * lr.pitch + x * bytes, bytes));
    }
  }
  if (width) *width = lr.width;
  if (height) *height = lr.height;
  s->Unlock(nullptr);
  return out;
}

// The number of mip levels a texture's surface has.
inline int LevelCount(const CrTexture& t) {
  int n = 1;
  gfx::Ref<gfx::Surface> s = t.surface;
  gfx::SurfaceCaps mip;
  mip.caps = gfx::kCapsTexture | gfx::kCapsMipMap;
  mip.caps2 = gfx::kCaps2MipMapSubLevel;
  for (;;) {
    gfx::Ref<gfx::Surface> next;
    if (gfx::Failed(s->GetAttachedSurface(mip, &next))) return n;
    s = next;
    ++n;
  }
}

// A vertex of a recorded draw, read at a byte offset of the call's data.
template <class T>
T ReadAt(const std::vector<uint8_t>& data, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= data.size()) std::memcpy(&v, data.data() + offset, sizeof(T));
  return v;
}

}  // namespace kvz::test
