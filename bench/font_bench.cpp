// Speed of marked-up text: a frame of 5,000 glyphs in lines with colour codes and switches
// between two fonts, drawn with FontDraw through the recording back end with its log off (the
// text code's own cost: target at most 1 ms a frame, 0.2 us a glyph); and measuring the same
// lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"

namespace {

using namespace kvz;

constexpr int kGlyphsPerFrame = 5000;

// Lines of 50 glyphs: words in the normal font, every third word bold, every fourth coloured.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    static const char* const kWords[] = {"Harbour", "tanks", "advance", "north", "of", "the", "ridge",
                                         "(12/40)", "energy", "low!", "Turn", "7", "begins"};
    std::vector<std::string> out;
    int glyphs = 0, word = 0;
    while (glyphs < kGlyphsPerFrame) {
      std::string line;
      int inLine = 0;
      while (inLine < 50 && glyphs + inLine < kGlyphsPerFrame) {
        const std::string w = kWords[word % 13];
        const int room = std::min(50 - inLine, kGlyphsPerFrame - glyphs - inLine);
        const std::string part = w.substr(0, static_cast<size_t>(std::max(0, room - 1)));
        if (word % 3 == 0) line += "{b}";
        if (word % 4 == 0) line += "{ffc040}";
        line += part;
        if (word % 4 == 0) line += "{}";
        if (word % 3 == 0) line += "{p}";
        line += ' ';
        inLine += static_cast<int>(part.size()) + 1;
        ++word;
      }
      glyphs += inLine;
      out.push_back(line);
    }
    return out;
  }();
  return lines;
}

// Two fonts of the data kit's fixed-width face in a scratch folder, loaded as start-up does, on
// a fresh headless renderer (other benchmarks start the renderer over).
bool StartFonts() {
  crResetContext();
  ResetFonts();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvz_font_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& [name, height, width] : {std::tuple{"normal", 16, 9}, std::tuple{"bold", 18, 11}}) {
    for (const auto& f : datakit::FontGameFiles("fonts", name, datakit::FixedWidthFace(32, 224, height, width), false)) {
      if (!datakit::WriteGameFile(folder.string(), f.path, f.bytes)) return false;
    }
  }
  if (!StartHeadlessRenderer(1024, 768)) return false;
  FontInit();
  const std::string fonts = folder.string() + "\\fonts";
  if (FontLoad(4, fonts.c_str(), "bold", 5, 256) != 0 || FontLoad(3, fonts.c_str(), "normal", 5, 256) != 0) {
    return false;
  }
  FontSelect(4);
  FontPreloadGlyphs(32, 224);
  FontSelect(3);
  FontPreloadGlyphs(32, 224);
  crSetRenderMode(CR_MODE_ALPHA);
  return true;
}

void BM_FontDrawFrame(benchmark::State& state) {
  if (!StartFonts()) {
    state.SkipWithError("the fonts cannot be loaded");
    return;
  }
  const auto& lines = Lines();
  for (auto _ : state) {
    float y = 0;
    for (const std::string& line : lines) {
      FontDraw(4, y, line.c_str());
      y += 7;
    }
  }
  state.counters["glyphs"] = kGlyphsPerFrame;
  state.counters["ns_per_glyph"] =
      benchmark::Counter(kGlyphsPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FontDrawFrame)->Unit(benchmark::kMicrosecond);

void BM_FontMeasureFrame(benchmark::State& state) {
  if (!StartFonts()) {
    state.SkipWithError("the fonts cannot be loaded");
    return;
  }
  const auto& lines = Lines();
  for (auto _ : state) {
    float widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, FontTextWidth(line.c_str()));
    benchmark::DoNotOptimize(widest);
  }
  state.counters["ns_per_glyph"] =
      benchmark::Counter(kGlyphsPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FontMeasureFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
