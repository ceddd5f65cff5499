#include "platform/audio/ffmpeg_library.h"

#include <dlfcn.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace kvz::platform {

namespace {

struct Loaded {
  FfmpegFunctions functions;
  bool ok = false;
  std::string error;
};

// The libraries by the major versions of the headers the engine was built with.
constexpr const char* kLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

Loaded Load() {
  Loaded l;
  void* handles[std::size(kLibraries)] = {};
  for (size_t i = 0; i < std::size(kLibraries); ++i) {
    // Kept open for the rest of the program: the objects they made may live until its end.
    handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      const char* why = dlerror();
      l.error = std::string("cannot open ") + kLibraries[i] + (why != nullptr ? std::string(": ") + why : "");
      return l;
    }
  }
  auto find = [&](const char* name) -> void* {
    for (void* h : handles) {
      if (void* f = dlsym(h, name)) return f;
    }
    return nullptr;
  };
  FfmpegFunctions f;
#define KVZ_FFMPEG_FIND(name)                                          \
  f.name = reinterpret_cast<decltype(f.name)>(find(#name));            \
  if (f.name == nullptr) {                                             \
    l.error = "FFmpeg's libraries have no function " #name;            \
    return l;                                                          \
  }
  KVZ_FFMPEG_FUNCTIONS(KVZ_FFMPEG_FIND)
#undef KVZ_FFMPEG_FIND
  l.functions = f;
  l.ok = true;
  return l;
}

std::atomic<bool> loadEnded{false};

const Loaded& Libraries() {
  static const Loaded loaded = [] {
    Loaded l = Load();
    loadEnded.store(true, std::memory_order_release);
    return l;
  }();
  return loaded;
}

// The thread StartLoadingFfmpeg began; never destroyed, so that a program ending without
// FinishLoadingFfmpeg does not end on a thread left joinable.
std::mutex loaderMutex;
std::thread* loader = nullptr;

}  // namespace

bool LoadFfmpeg(std::string* error) {
  const Loaded& l = Libraries();
  if (!l.ok && error != nullptr) *error = l.error;
  return l.ok;
}

void StartLoadingFfmpeg() {
  std::lock_guard<std::mutex> lock(loaderMutex);
  if (loader != nullptr || loadEnded.load(std::memory_order_acquire)) return;
  try {
    loader = new std::thread([] { Libraries(); });
  } catch (const std::system_error&) {
    Libraries();
  }
}

bool FfmpegLoadEnded() { return loadEnded.load(std::memory_order_acquire); }

void FinishLoadingFfmpeg() {
  std::lock_guard<std::mutex> lock(loaderMutex);
  if (loader != nullptr && loader->joinable()) loader->join();
}

const FfmpegFunctions& Ff() { return Libraries().functions; }

}  // namespace kvz::platform
