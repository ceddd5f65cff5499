// Fuzz target: the texture loaders (TGA, .fxt, .env cube maps and bump maps) on arbitrary files,
// with the texture table, format packing and mip building behind them, on the recording back
// end. The first byte chooses the loader (bits 0-1) and the size-reduction shift (bits 2-4,
// minus 1); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>


#include "scratch_file.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/renderer.h"

namespace {

using namespace kvz;

// The scratch folder the files go to (an absolute path: the fuzzer's own working folder holds
// its corpus and stays as it is).
const std::string& Folder() { return kvz::fuzz::ScratchFolder("kvz_fuzz_textures"); }

// A renderer with a small device, started once; its capability cache goes to the scratch folder.
bool Start() {
  static const bool started = [] {
    std::filesystem::create_directories(Folder());
    const std::string previous = platform::WorkingDirectory();
    platform::SetWorkingDirectory(Folder());
    platform::gfx::DeviceDescription d = platform::gfx::DefaultDeviceDescription();
    d.drivers[0].devices[0].desc.maxTextureWidth = 256;  // so that reduction runs too
    d.drivers[0].devices[0].desc.maxTextureHeight = 256;
    auto backend = platform::gfx::CreateRecordingBackend(d);
    backend->SetRecording(false);
    platform::gfx::SetCurrentBackend(backend);
    const bool initialised = crInit(nullptr, 1) == 0 && !crGetDriverList().empty();
    platform::SetWorkingDirectory(previous);
    if (!initialised) return false;
    const CrDriverInfo& driver = crGetDriverList().front();
    if (crSelectDevice(&driver, &driver.devices.front()) != 0) return false;
    if (crCreateDevice(64, 64, 32, 24, 8, 0, 1) != 0) return false;
    Cr().crTextureDepth = 32;
    return true;
  }();
  return started;
}

bool WriteInput(const char* hostPath, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(hostPath, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !Start()) return 0;
  const int loader = data[0] & 3;
  const int shift = ((data[0] >> 2) & 7) - 1;
  static const char* const kNames[4] = {"in.tga", "in.fxt", "in.env", "in.tga"};
  const std::string& folder = Folder();
  if (!WriteInput((folder + "/" + kNames[loader]).c_str(), data + 1, size - 1)) return 0;

  CrContext& c = Cr();
  c.crTextureScaleShift = shift;
  int index = -1;
  switch (loader) {
    case 0:
      index = crTCreateTga(folder + "\\in.tga", 1, -1);
      break;
    case 1:
      index = crTLoad(folder, "in.fxt", 1, -1);
      break;
    case 2:
      index = crTCreateEnvmap(folder + "\\in.env", 1, -1);
      break;
    default:
      index = crTCreateBumpmap(folder, "in", 1, 0, 0.75f, -1);
      break;
  }
  if (c.crTextureScaleShift != shift) std::abort();  // the loaders give the shift back
  if (index < 0) {
    if (c.textureCount != 0) std::abort();  // a refused file leaves no texture
    return 0;
  }
  const CrTexture* t = crTGetTexture(index);
  if (!t || t->width == 0 || t->height == 0 || t->width > 256 || t->height > 256) std::abort();
  if (t->Kind() > kCrKindBump) std::abort();
  // Painting and rebuilding the levels work on whatever was loaded.
  if (!t->IsCube()) {
    if (crTLock(index) != 0) std::abort();
    if (crTSetPixel(index, static_cast<int>(t->width) - 1, static_cast<int>(t->height) - 1, 1, 2, 3, 4) != 0) {
      std::abort();
    }
    if (crTSetPixel(index, static_cast<int>(t->width), 0, 1, 2, 3, 4) != -4) std::abort();
    if (crTUnlock(index) != 0) std::abort();
    if (crTUpload(index, nullptr) != 0) std::abort();
  }
  if (crTRelease(index) != 0 || c.textureCount != 0) std::abort();
  return 0;
}
