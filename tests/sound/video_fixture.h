// What the cut-scene player's tests share: test videos written into the game folder, and
// colours read back from surfaces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/video_writer.h"
#include "sound/video_player.h"
#include "support/temp_dir.h"

namespace kvz::test {

// Quarters of the picture in four colours: top left, top right, bottom left, bottom right.
constexpr uint32_t kQuarterColours[4] = {0xE03020, 0x20C040, 0x3040E0, 0xE0D020};

inline datakit::VideoFramePainter QuarterPainter(int width, int height) {
  return [width, height](int, std::vector<uint8_t>& rgb) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = kQuarterColours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
        uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
      }
    }
  };
}

// Writes a video at data\cutscenes\<name>.bik below `dir` and returns its game path.
inline std::string WriteCutscene(const TempDir& dir, const std::string& name, const datakit::VideoFileSpec& spec,
                                 const datakit::VideoFramePainter& painter = {}) {
  const std::string file = datakit::MakeVideo(spec, painter);
  EXPECT_FALSE(file.empty()) << name;
  dir.Write("data/cutscenes/" + name + ".bik", file);
  return "data\\cutscenes\\" + name + ".bik";
}

// Whether two 0xRRGGBB colours agree within what lossy compression changes.
inline bool SameColour(uint32_t a, uint32_t b, int tolerance = 28) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

}  // namespace kvz::test
