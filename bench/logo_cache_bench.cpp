// The logo exchange's send pass of a frame with eight transfers running (target: within 5 us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/logo_cache.h"

namespace {

void BM_LogoSendPassEightTransfers(benchmark::State& state) {
  using namespace kvz;
  uint32_t clock = 1000;
  size_t bytesSent = 0;
  LogoCache::Link link;
  link.server = true;
  link.ownSetup = 0;
  link.now = [&clock] { return clock; };
  link.send = [&bytesSent](const uint8_t*, int length, int) {
    bytesSent += static_cast<size_t>(length);
    return length;
  };
  link.slotName = [](int) { return std::string(); };
  LogoCache cache(link);
  // The host holds its own logo and six received ones; eight transfers read from them.
  const std::vector<uint8_t> logo(kLogoMaxBytes, 0x5a);
  auto restart = [&] {
    for (int n = 1; n < kLogoPlayers; ++n) {
      cache.PrepareReceive(n, kLogoMaxBytes);
      for (int32_t at = 0; at < kLogoMaxBytes; at += kLogoChunkBytes) {
        const int length = std::min<int>(kLogoChunkBytes, kLogoMaxBytes - at);
        cache.StoreChunk(logo.data() + at, length, n);
      }
    }
    for (int n = 0; n < kLogoPlayers; ++n) cache.StartSend(n, n == 7 ? 0 : (n % 6) + 1);
  };
  restart();
  for (auto _ : state) {
    clock += 250;
    cache.SendPass();
    if (!cache.Sending(1)) {
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(bytesSent);
}
BENCHMARK(BM_LogoSendPassEightTransfers);

}  // namespace
