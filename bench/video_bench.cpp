// Cut-scene decoding: one 640 x 480 MPEG-4 frame decoded and converted into a 32-bit surface,
// as the player does for every frame it draws.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datakit/video_writer.h"
#include "platform/video/video.h"

namespace {

namespace video = kvz::platform::video;

// Moving diagonal bands and a gradient: every frame differs from the last everywhere.
void Paint(int index, std::vector<uint8_t>& rgb) {
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
      p[0] = static_cast<uint8_t>((x + y + index * 8) & 0xFF);
      p[1] = static_cast<uint8_t>(y * 255 / 479);
      p[2] = static_cast<uint8_t>(((x / 16 + index) & 1) ? 220 : 30);
    }
  }
}

void BM_VideoFrame640x480(benchmark::State& state) {
  const std::string file =
      kvz::datakit::MakeVideo({.width = 640, .height = 480, .frames = 24, .framesPerSecond = 24}, Paint);
  if (file.empty()) {
    state.SkipWithError("no video");
    return;
  }
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  video::VideoSurface surface(640, 480);
  std::unique_ptr<video::Video> v;
  for (auto _ : state) {
    if (!v || v->Ended()) {
      state.PauseTiming();
      v = video::Video::Open(video::MemoryInput(bytes), nullptr);
      state.ResumeTiming();
      if (!v) {
        state.SkipWithError("the video does not open");
        break;
      }
    }
    v->DoFrame();
    int pitch = 0;
    uint8_t* bits = surface.Lock(&pitch);
    v->CopyToBuffer(bits, pitch, 640, 480, 0, 0, video::SurfaceType::kBgra8888);
    surface.Unlock();
    v->NextFrame();
    benchmark::DoNotOptimize(surface.Pixels());
  }
}
BENCHMARK(BM_VideoFrame640x480)->Unit(benchmark::kMillisecond);

}  // namespace
