// FXT1 decoding throughput, per block mode and for a whole .fxt file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datakit/fxt1_writer.h"
#include "render/fxt1.h"

namespace {

using kvz::datakit::Fxt1Block;
using kvz::datakit::Fxt1Indices;
using kvz::datakit::Rgb555;

// Builds pseudo-random FXT1 blocks, then times decoding them into 32-bit pixels. One benchmark
// hands each block straight to the block decoder, one mode per run; the other packs two modes into
// a file image in memory and decodes that. Block building stays outside the timed loops, and both
// report pixels as items, so their rates compare directly.
constexpr int kTextureSide = 1024;  // a 1024 x 1024 texture: 32768 blocks

// Blocks of one mode with varied colours and indices, so no branch or palette repeats.
std::vector<Fxt1Block> MakeBlocks(int mode) {
  std::vector<Fxt1Block> blocks;
  uint32_t seed = 12345;
  // The fixed seed gives the same sequence on every run. The low eight bits are dropped because in
  // a generator that wraps at 2^32 they repeat after few steps.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // A block covers 8 x 4 pixels, so this makes 128 * 256 = 32768 of them.
  for (int i = 0; i < (kTextureSide / 8) * (kTextureSide / 4); ++i) {
    Fxt1Indices idx;
    // Mode 0 takes three-bit indices, 0 to 7; the other modes take two-bit ones, 0 to 3.
    for (auto& v : idx) v = static_cast<uint8_t>(next() & (mode == 0 ? 7 : 3));
    const auto c = [&next] { return static_cast<uint16_t>(next() & 0x7FFF); };
    switch (mode) {
      case 0:
        blocks.push_back(kvz::datakit::MakeFxt1Hi(c(), c(), idx));
        break;
      case 1:
        blocks.push_back(kvz::datakit::MakeFxt1Chroma({c(), c(), c(), c()}, idx));
        break;
      case 2: {
        kvz::datakit::Fxt1MixedFields f;
        f.leftLow = c();
        f.leftHigh = c();
        f.rightLow = c();
        f.rightHigh = c();
        f.alpha = (next() & 1) != 0;
        f.greenBitLeft = next() & 1;
        f.greenBitRight = next() & 1;
        blocks.push_back(kvz::datakit::MakeFxt1Mixed(f, idx));
        break;
      }
      default:
        blocks.push_back(kvz::datakit::MakeFxt1Alpha(
            {c(), c(), c()}, {static_cast<uint8_t>(next() & 31), static_cast<uint8_t>(next() & 31), 7},
            (next() & 1) != 0, idx));
        break;
    }
  }
  return blocks;
}

void BM_Fxt1DecodeBlocks(benchmark::State& state) {
  const std::vector<Fxt1Block> blocks = MakeBlocks(static_cast<int>(state.range(0)));
  std::vector<uint32_t> image(static_cast<size_t>(kTextureSide) * kTextureSide);
  for (auto _ : state) {
    // Blocks lie row by row, 128 to a row, so the one at x = 8, y = 4 is number 129.
    size_t i = 0;
    for (int y = 0; y < kTextureSide; y += 4) {
      for (int x = 0; x < kTextureSide; x += 8, ++i) {
        const Fxt1Block& b = blocks[i];
        kvz::Fxt1DecodeBlock(kTextureSide, x, y, image.data(), b.w[0], b.w[1], b.w[2], b.w[3]);
      }
    }
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTextureSide * kTextureSide);  // pixels
  static const char* const kNames[] = {"CC-HI", "CC-CHROMA", "CC-MIXED", "CC-ALPHA"};
  // The mode indexes the names directly, so the registered range must stay within 0 to 3.
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_Fxt1DecodeBlocks)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole file path: header checks, allocation and zero fill, block reads, decode.
void BM_Fxt1DecodeFile(benchmark::State& state) {
  std::vector<Fxt1Block> blocks = MakeBlocks(0);
  const std::vector<Fxt1Block> mixed = MakeBlocks(2);
  // Even blocks stay in mode 0 and odd ones become mode 2, so the decoder changes mode at every
  // block.
  for (size_t i = 1; i < blocks.size(); i += 2) blocks[i] = mixed[i];
  const std::string file = kvz::datakit::MakeFxtFile(0, kTextureSide, kTextureSide, blocks);
  const auto* data = reinterpret_cast<const uint8_t*>(file.data());
  for (auto _ : state) {
    // A new image each time keeps an earlier iteration's storage from being reused.
    kvz::FxtImage image;
    if (kvz::Fxt1DecodeFile(data, file.size(), image) != kvz::kFxtOk) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kTextureSide * kTextureSide);
  // Bytes count the compressed file, not the decoded pixels.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_Fxt1DecodeFile)->Unit(benchmark::kMillisecond);

}  // namespace
