// The demo's cut-scene: a few seconds of moving colour bands with a tone, encoded as the
// player's test videos are and named as the game names its cut-scenes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "datakit/video_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddCutscenes(DemoFolder& demo) {
  constexpr int kWidth = 320, kHeight = 240;
  const datakit::VideoFileSpec spec{.width = kWidth, .height = kHeight, .frames = 60, .framesPerSecond = 15,
                                    .sound = datakit::VideoSound::kMp2, .sampleRate = 22050, .channels = 2,
                                    .toneHz = 330.0};
  std::string intro = datakit::MakeVideo(spec, [](int index, std::vector<uint8_t>& rgb) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3];
        const int band = ((x + y + index * 6) / 24) % 3;
        p[0] = static_cast<uint8_t>(band == 0 ? 200 : 40 + index * 3);
        p[1] = static_cast<uint8_t>(band == 1 ? 180 : y);
        p[2] = static_cast<uint8_t>(band == 2 ? 220 : 255 - index * 4);
      }
    }
  });
  if (intro.empty()) {
    std::fprintf(stderr, "mkdemo: the cut-scene cannot be encoded\n");
    return;
  }
  demo.AddLoose("data\\cutscenes\\intro.bik", std::move(intro));
}

}  // namespace kvz::mkdemo
