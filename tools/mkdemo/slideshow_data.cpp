// The exit slide show's pictures: one in colour, one grey, as loose files of data\slideshow
// (the show reads that folder from the disk, never from the archive).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "datakit/jpeg_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddSlideshow(DemoFolder& demo) {
  constexpr int kWidth = 640, kHeight = 480;
  std::string colour = datakit::MakeJpeg({.width = kWidth, .height = kHeight, .quality = 85},
                                         datakit::JpegTestPicture(kWidth, kHeight));
  // Grey rings round the middle: a picture of the palette path, plain to tell from the first.
  std::vector<uint8_t> rings(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - kWidth / 2, dy = y - kHeight / 2;
      rings[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] =
          static_cast<uint8_t>(((dx * dx + dy * dy) / 400) % 2 == 0 ? 230 : 40);
    }
  }
  std::string grey = datakit::MakeJpeg({.width = kWidth, .height = kHeight, .components = 1, .quality = 85}, rings);
  if (colour.empty() || grey.empty()) {
    std::fprintf(stderr, "mkdemo: the slide-show pictures cannot be encoded\n");
    return;
  }
  demo.AddLoose("data\\slideshow\\slide1.jpg", std::move(colour));
  demo.AddLoose("data\\slideshow\\slide2.jpg", std::move(grey));
}

}  // namespace kvz::mkdemo
