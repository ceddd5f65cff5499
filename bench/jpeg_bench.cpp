// JPEG to bitmap: one 1024 x 768 colour picture, as the exit slide show decodes each slide (size
// query, then the decode into one buffer), and beside it the same picture decoded by
// libjpeg-turbo directly (its own memory source, blue-green-red rows, as many rows a call as it
// makes at once), the floor of what the slide show's decode can cost. Target: the slide show's
// decode within 10 % of the direct one (the ratio is the counter "vs_direct" of the first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "datakit/jpeg_writer.h"
#include "render/jpeg_dib.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

const std::string& Picture() {
  static const std::string file = kvz::datakit::MakeJpeg({.width = kWidth, .height = kHeight, .quality = 85},
                                                         kvz::datakit::JpegTestPicture(kWidth, kHeight));
  return file;
}

// The slide show's decode: the size query, then the bitmap.
bool DecodeAsSlideShow(std::vector<uint8_t>& bitmap) {
  const auto* data = reinterpret_cast<const uint8_t*>(Picture().data());
  const auto length = static_cast<uint32_t>(Picture().size());
  uint32_t header = 0, total = 0;
  if (!kvz::JpegGetDibSize(data, length, &header, &total)) return false;
  bitmap.resize(total);
  return kvz::JpegDecodeToDib(data, length, bitmap.data(), bitmap.data() + header) != 0;
}

// The library alone, top row first into a packed buffer.
bool DecodeDirect(std::vector<uint8_t>& pixels) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(Picture().data()),
               static_cast<unsigned long>(Picture().size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
  pixels.resize(stride * cinfo.output_height);
  JSAMPROW rows[4];
  const JDIMENSION perCall = static_cast<JDIMENSION>(std::clamp(cinfo.rec_outbuf_height, 1, 4));
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION first = cinfo.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(perCall, cinfo.output_height - first);
    for (JDIMENSION k = 0; k < count; ++k) rows[k] = pixels.data() + stride * (first + k);
    if (jpeg_read_scanlines(&cinfo, rows, count) == 0) break;
  }
  const bool complete = cinfo.output_scanline == cinfo.output_height;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return complete;
}

double SecondsPerDecode(bool (*decode)(std::vector<uint8_t>&), std::vector<uint8_t>& buffer, int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) decode(buffer);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

void BM_JpegToDib1024x768(benchmark::State& state) {
  std::vector<uint8_t> bitmap;
  for (auto _ : state) {
    if (!DecodeAsSlideShow(bitmap)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  // Both decodes again, taking turns, so that the ratio compares them under the same load, each
  // into a buffer of its own that is already mapped in (the loop above readied the bitmap). A new
  // 2.3 MB buffer for every four decodes measured the first touch of its pages, not the decode:
  // in a virtual machine that stalls tens of microseconds a page (the ratio read 1.3x while the
  // loops above had the two decodes 1.04x apart).
  double ours = 0.0, direct = 0.0;
  std::vector<uint8_t> pixels;
  DecodeDirect(pixels);
  for (int round = 0; round < 5; ++round) {
    ours += SecondsPerDecode(DecodeAsSlideShow, bitmap, 4);
    direct += SecondsPerDecode(DecodeDirect, pixels, 4);
  }
  state.counters["vs_direct"] = direct > 0.0 ? ours / direct : 0.0;
}
BENCHMARK(BM_JpegToDib1024x768)->Unit(benchmark::kMillisecond);

void BM_JpegDirectLibjpegTurbo1024x768(benchmark::State& state) {
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    if (!DecodeDirect(pixels)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_JpegDirectLibjpegTurbo1024x768)->Unit(benchmark::kMillisecond);

}  // namespace
