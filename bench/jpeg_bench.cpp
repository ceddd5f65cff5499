// JPEG to bitmap: one 1024 x 768 colour picture, as the exit slide show decodes each slide
// (size query, then the decode into one buffer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datakit/jpeg_writer.h"
#include "render/jpeg_dib.h"

namespace {

void BM_JpegToDib1024x768(benchmark::State& state) {
  const std::string file = kvz::datakit::MakeJpeg({.width = 1024, .height = 768, .quality = 85},
                                                  kvz::datakit::JpegTestPicture(1024, 768));
  const auto* data = reinterpret_cast<const uint8_t*>(file.data());
  const auto length = static_cast<uint32_t>(file.size());
  std::vector<uint8_t> bitmap;
  for (auto _ : state) {
    uint32_t header = 0, total = 0;
    if (!kvz::JpegGetDibSize(data, length, &header, &total)) state.SkipWithError("size query failed");
    bitmap.resize(total);
    if (!kvz::JpegDecodeToDib(data, length, bitmap.data(), bitmap.data() + header)) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(bitmap.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 768 * 3);
}
BENCHMARK(BM_JpegToDib1024x768)->Unit(benchmark::kMillisecond);

}  // namespace
