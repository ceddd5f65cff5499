// Writer of test and demo videos through FFmpeg's encoders: MPEG-4 part 2 or Motion JPEG
// pictures, with PCM or MP2 sound or none, in an AVI container (the game names them .bik; the
// player goes by content).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::datakit {

enum class VideoCodec { kMpeg4, kMjpeg };
enum class VideoSound { kNone, kPcm, kMp2 };

struct VideoFileSpec {
  int width = 320;
  int height = 240;
  int frames = 10;
  int framesPerSecond = 10;
  VideoCodec codec = VideoCodec::kMpeg4;
  VideoSound sound = VideoSound::kNone;
  int sampleRate = 22050;
  int channels = 2;
  double toneHz = 440.0;  // the sound: a sine at this pitch, at half of full scale
};

// Paints frame `index` into `rgb`: width x height pixels, red, green, blue, top row first.
using VideoFramePainter = std::function<void(int index, std::vector<uint8_t>& rgb)>;

// The file; empty when the encoders refuse what was asked. Without a painter each frame is
// VideoTestColour(index) all over.
std::string MakeVideo(const VideoFileSpec& spec, const VideoFramePainter& painter = {});

// A colour per frame number that stays far from its neighbours and from black even after lossy
// compression: 0xRRGGBB.
uint32_t VideoTestColour(int index);

}  // namespace kvz::datakit
