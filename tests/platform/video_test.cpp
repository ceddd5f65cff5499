// The video layer: videos opened by content from files and memory, frames in order with the
// end found after the last one, pacing against a fake clock and against the sound's clock,
// the sound handed to a sink, clipped copies, and the CPU surfaces' fill, lock and blit.
#include "platform/video/video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "datakit/video_writer.h"
#include "support/temp_dir.h"

namespace kvz::platform::video {
namespace {

using datakit::VideoCodec;
using datakit::VideoFileSpec;
using datakit::VideoSound;

// The length comes from the string itself, so zero bytes inside a video file or a made-up input
// are copied along and do not end the data.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Records what the video hands over; its clock is set by the test.
class RecordingSink : public VideoSoundSink {
 public:
  explicit RecordingSink(int rate = 22050) : rate_(rate) {}
  int Rate() const override { return rate_; }
  // The count is in stereo frames, each a left and a right value, so twice as many values are
  // copied: 100 frames add 200 entries to samples.
  void Queue(const int16_t* frames, size_t count) override { samples.insert(samples.end(), frames, frames + 2 * count); }
  // Counted in frames like played: 2000 stored values with played at 300 give 1000 - 300 = 700
  // still waiting. The test must keep played within what was handed over, or the result goes
  // negative.
  int64_t Queued() const override { return static_cast<int64_t>(samples.size() / 2) - played; }
  // A false result means that there is no sound clock at the moment, and the output is then left
  // unwritten. The pacing test switches clockRuns off to make the video fall back on its other
  // clock.
  bool Played(int64_t* frames) const override {
    if (!clockRuns) return false;
    *frames = played;
    return true;
  }
  std::vector<int16_t> samples;
  int64_t played = 0;
  bool clockRuns = true;

 private:
  int rate_;
};

// The colour of a BGR0 pixel as 0xRRGGBB.
uint32_t Rgb(uint32_t bgr0) { return bgr0 & 0xFFFFFF; }

// Each of the three colour bytes is compared on its own, so a large error in one is not hidden by
// the others. Bits above the low 24 are ignored. The tolerance leaves room for the small colour
// shifts of lossy coding and conversion.
bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

// A hand-moved millisecond clock. The function that Fn returns holds a pointer to this object, so
// the Clock has to stay in place for as long as a video may call it. Starting at 1000 shows that
// pacing counts from when playing begins, not from zero.
struct Clock {
  uint32_t now = 1000;
  VideoClock Fn() {
    return [this] { return now; };
  }
};

TEST(VideoLayer, OpensByContentWhateverTheName) {
  test::TempDir dir;
  struct Case {
    const char* name;
    VideoFileSpec spec;
  };
  const Case cases[] = {
      {"mpeg4.bik", {.width = 320, .height = 240, .frames = 6, .framesPerSecond = 10}},
      {"mjpeg.bik",
       {.width = 160, .height = 96, .frames = 4, .framesPerSecond = 15, .codec = VideoCodec::kMjpeg,
        .sound = VideoSound::kPcm}},
      {"sound.dat", {.width = 64, .height = 48, .frames = 5, .framesPerSecond = 25, .sound = VideoSound::kMp2}},
  };
  for (const Case& c : cases) {
    const std::string file = datakit::MakeVideo(c.spec);
    ASSERT_FALSE(file.empty()) << c.name;
    dir.Write(c.name, file);
    RecordingSink sink;
    for (int from = 0; from < 2; ++from) {
      // The same bytes are read once from disk and once from memory, and both inputs have to give
      // the same answers below.
      std::unique_ptr<VideoInput> input = from == 0 ? OpenFileInput(dir.Path(c.name)) : MemoryInput(Bytes(file));
      ASSERT_TRUE(input) << c.name;
      auto video = Video::Open(std::move(input), &sink);
      ASSERT_TRUE(video) << c.name;
      EXPECT_EQ(video->Width(), c.spec.width) << c.name;
      EXPECT_EQ(video->Height(), c.spec.height) << c.name;
      EXPECT_EQ(video->FrameCount(), c.spec.frames) << c.name;
      EXPECT_DOUBLE_EQ(video->FrameRate(), c.spec.framesPerSecond) << c.name;
      EXPECT_EQ(video->HasSound(), c.spec.sound != VideoSound::kNone) << c.name;
      // Frame numbers count from 1, and the first frame is current before anything has been
      // decoded.
      EXPECT_EQ(video->FrameNumber(), 1);
    }
    // Without a sink the sound is not opened.
    EXPECT_FALSE(Video::Open(MemoryInput(Bytes(file)), nullptr)->HasSound()) << c.name;
  }
  EXPECT_FALSE(OpenFileInput(dir.Path("missing.bik")));
}

TEST(VideoLayer, RefusesWhatIsNoVideo) {
  const std::string good = datakit::MakeVideo({.width = 32, .height = 32, .frames = 3});
  ASSERT_FALSE(good.empty());
  const std::string cases[] = {
      "",
      "RIFF not really",
      std::string(4096, '\0'),
      good.substr(0, 200),  // the header without any frame
      datakit::MakeVideo({.width = 32, .height = 32, .frames = 1}).substr(0, 64),
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(Video::Open(MemoryInput(Bytes(bytes)), nullptr)) << bytes.size() << " bytes";
  }
  // A null input is refused like a bad file, so the result of a failed OpenFileInput can be passed
  // straight on to Open.
  EXPECT_FALSE(Video::Open(nullptr, nullptr));
}

TEST(VideoLayer, FramesComeInOrderAndTheEndIsFoundAfterTheLast) {
  const int frames = 5;
  const std::string file = datakit::MakeVideo({.width = 48, .height = 32, .frames = frames, .framesPerSecond = 10});
  auto video = Video::Open(MemoryInput(Bytes(file)), nullptr);
  ASSERT_TRUE(video);
  VideoSurface surface(48, 32);
  EXPECT_FALSE(video->CopyToBuffer(surface.Lock(nullptr), surface.Pitch(), 48, 32, 0, 0, SurfaceType::kBgra8888))
      << "nothing decoded yet";
  // The surface grants one lock at a time: if this one were kept after the refused copy, the first
  // Lock in the loop would return null.
  surface.Unlock();
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(video->FrameNumber(), i + 1);
    EXPECT_FALSE(video->Ended());
    video->DoFrame();
    // If a repeated DoFrame decoded further, the picture would run ahead, and the colour check
    // below would meet frame i + 1 where it expects frame i.
    video->DoFrame();  // the same frame: nothing more is decoded
    int pitch = 0;
    uint8_t* bits = surface.Lock(&pitch);
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(video->CopyToBuffer(bits, pitch, 48, 32, 0, 0, SurfaceType::kBgra8888));
    surface.Unlock();
    EXPECT_TRUE(Near(Rgb(surface.PixelAt(24, 16)), datakit::VideoTestColour(i)))
        << "frame " << i << " shows " << std::hex << surface.PixelAt(24, 16);
    video->NextFrame();
  }
  EXPECT_EQ(video->FrameNumber(), 1) << "back to the first after the last";
  EXPECT_TRUE(video->Ended());
  // Once the video has ended Wait no longer asks for patience, so a caller that loops while Wait
  // is true gets out.
  EXPECT_FALSE(video->Wait());

  // A frame skipped without DoFrame is still used up.
  auto skipping = Video::Open(MemoryInput(Bytes(file)), nullptr);
  for (int i = 0; i < frames; ++i) skipping->NextFrame();
  EXPECT_TRUE(skipping->Ended());
}

TEST(VideoLayer, CopiesOnlyWhatLiesOnTheSurfaceInEveryFormat) {
  const std::string file = datakit::MakeVideo({.width = 64, .height = 48, .frames = 1});
  auto video = Video::Open(MemoryInput(Bytes(file)), nullptr);
  ASSERT_TRUE(video);
  video->DoFrame();
  const uint32_t colour = datakit::VideoTestColour(0);
  struct Case {
    int x, y;
  };
  for (SurfaceType type : {SurfaceType::kBgra8888, SurfaceType::kBgr888, SurfaceType::kRgb565, SurfaceType::kRgb555}) {
    // The 64 x 48 picture on the 80 x 60 surface: cut at the top left, wholly inside, cut at the
    // bottom right to 20 x 20, wholly off to the left, wholly below, and cut at the left and
    // bottom together.
    for (const Case& c : {Case{-20, -10}, Case{10, 5}, Case{60, 40}, Case{-100, 0}, Case{0, 200}, Case{-8, 30}}) {
      // The surface's memory with a guard band after it that must stay untouched.
      const int w = 80, h = 60, bytes = BytesPerPixel(type), pitch = w * bytes + 4;
      // The pitch is four bytes longer than a row of pixels, so a copy that takes the row width
      // for the pitch writes into the padding or shifts the rows. The filler 0x5C marks bytes that
      // nobody wrote.
      std::vector<uint8_t> memory(static_cast<size_t>(pitch) * h + 256, 0x5C);
      // A picture that lies wholly off the surface still counts as copied: true is expected at
      // (-100, 0) and (0, 200) too, with no byte changed.
      ASSERT_TRUE(video->CopyToBuffer(memory.data(), pitch, w, h, c.x, c.y, type));
      for (size_t i = static_cast<size_t>(pitch) * h; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0x5C);
      for (int y = 0; y < h; ++y) {
        for (int x = w * bytes; x < pitch; ++x) ASSERT_EQ(memory[static_cast<size_t>(y) * pitch + x], 0x5C);
        for (int x = 0; x < w; ++x) {
          const bool inside = x >= c.x && x < c.x + 64 && y >= c.y && y < c.y + 48;
          const uint8_t* p = &memory[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes];
          if (!inside) {
            for (int b = 0; b < bytes; ++b) ASSERT_EQ(p[b], 0x5C) << x << "," << y;
          } else if (type == SurfaceType::kBgra8888 || type == SurfaceType::kBgr888) {
            ASSERT_TRUE(Near(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0], colour)) << x << "," << y;
          } else {
            const uint32_t v = p[0] | p[1] << 8;
            // Each field is moved to the top of its byte in 0xRRGGBB and the missing low bits stay
            // zero: in 565 the value 0xFFFF becomes 0xF8FCF8, in 555 0x7FFF becomes 0xF8F8F8.
            const uint32_t rgb = type == SurfaceType::kRgb565
                                     ? ((v >> 11) & 31) << 19 | ((v >> 5) & 63) << 10 | (v & 31) << 3
                                     : ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
            // A five-bit channel loses its low three bits, up to 7, so the usual tolerance of 24
            // is widened to 32.
            ASSERT_TRUE(Near(rgb, colour, 32)) << x << "," << y;
          }
        }
      }
    }
  }
  std::vector<uint8_t> small(16);
  // Four pixels of four bytes need 16 bytes a row. With a pitch of 2 the rows would overlap, so
  // the copy is refused even though the single row asked for would fit the buffer.
  EXPECT_FALSE(video->CopyToBuffer(small.data(), 2, 4, 1, 0, 0, SurfaceType::kBgra8888)) << "pitch below a row";
  EXPECT_FALSE(video->CopyToBuffer(nullptr, 16, 4, 1, 0, 0, SurfaceType::kBgra8888));
}

TEST(VideoLayer, PacesFramesAtTheVideoRateAgainstTheClock) {
  const std::string file = datakit::MakeVideo({.width = 32, .height = 32, .frames = 8, .framesPerSecond = 10});
  Clock clock;
  auto video = Video::Open(MemoryInput(Bytes(file)), nullptr, clock.Fn());
  ASSERT_TRUE(video);
  // Every 10 ms of the clock: a frame is drawn when Wait says it is due.
  std::vector<uint32_t> drawnAt;
  // Eight frames at 10 a second need 700 ms of the clock. The limit of 100 steps, or 1000 ms, ends
  // the loop if a frame never falls due.
  for (int step = 0; step < 100 && !video->Ended(); ++step) {
    if (!video->Wait()) {
      drawnAt.push_back(clock.now);
      video->DoFrame();
      video->NextFrame();
    }
    clock.now += 10;
  }
  ASSERT_EQ(drawnAt.size(), 8u);
  // The first Wait finds frame 0 due at once, and frame i follows exactly 100 * i ms later. The
  // equal comparison also catches a delay that adds up from frame to frame.
  for (size_t i = 0; i < drawnAt.size(); ++i) EXPECT_EQ(drawnAt[i], 1000 + 100 * i) << "frame " << i;
}

TEST(VideoLayer, SoundGoesToTheSinkAndItsClockPacesTheFrames) {
  const VideoFileSpec spec{.width = 32, .height = 32, .frames = 10, .framesPerSecond = 10, .sound = VideoSound::kPcm,
                           .sampleRate = 22050, .channels = 1};
  const std::string file = datakit::MakeVideo(spec);
  Clock clock;
  RecordingSink sink(44100);
  auto video = Video::Open(MemoryInput(Bytes(file)), &sink, clock.Fn());
  ASSERT_TRUE(video);
  ASSERT_TRUE(video->HasSound());
  EXPECT_FALSE(video->Wait());
  // At least 11025 frames, a quarter of a second at the sink's rate, have been handed over by the
  // time the first Wait returns.
  EXPECT_GE(sink.Queued(), 44100 / 4) << "sound is decoded ahead of what is played";
  video->DoFrame();
  video->NextFrame();

  // The fake clock stands still; the sound's clock alone makes frames due.
  EXPECT_TRUE(video->Wait());
  // The second frame is due 0.1 s into the video, which is 4410 frames of sound at 44100 Hz. At
  // 4409 it is still too early.
  sink.played = 44100 / 10 - 1;
  EXPECT_TRUE(video->Wait());
  sink.played = 44100 / 10;
  EXPECT_FALSE(video->Wait());
  video->DoFrame();
  video->NextFrame();
  // Without a sound clock the video runs on from the last sound time with the fake clock.
  sink.clockRuns = false;
  // The sound stopped at 0.1 s and the third frame is due at 0.2 s, so the fake clock has to
  // supply the remaining 100 ms.
  EXPECT_TRUE(video->Wait());
  clock.now += 100;
  EXPECT_FALSE(video->Wait());

  // Neither clock moves any more, so the rest is run through without asking Wait, which would hold
  // the next frame back for good.
  while (!video->Ended()) {
    video->DoFrame();
    video->NextFrame();
  }
  video->Wait();
  // One second of mono sound at 22050 Hz became a second of stereo at the sink's 44100 Hz.
  const size_t frames = sink.samples.size() / 2;
  EXPECT_NEAR(static_cast<double>(frames), 44100.0, 44100.0 * 0.03);
  int16_t peak = 0;
  for (size_t i = 0; i < sink.samples.size(); i += 2) {
    EXPECT_EQ(sink.samples[i], sink.samples[i + 1]) << "mono feeds both channels";
    peak = std::max(peak, sink.samples[i]);
  }
  // 16383 is half of the 16-bit maximum 32767: the change of rate and the spreading to two
  // channels must leave the loudness as it was.
  EXPECT_NEAR(peak, 16383, 600);
}

TEST(VideoSurface, FillLockAndStretchedBlitStayOnTheSurface) {
  VideoSurface s(8, 6);
  EXPECT_EQ(s.Pitch(), 32);
  EXPECT_TRUE(s.Fill(nullptr, 0x112233));
  // Left, top, right and bottom, the last two exclusive. Clipped to the 8 x 6 surface, this leaves
  // columns 0 and 1 of rows 4 and 5.
  const VideoRect partly{-3, 4, 2, 100};
  EXPECT_TRUE(s.Fill(&partly, 0xABCDEF));
  // The left edge equals the width, so nothing is left after clipping. Fill then reports false,
  // and the loop below shows that no pixel changed.
  const VideoRect outside{8, 0, 20, 6};
  EXPECT_FALSE(s.Fill(&outside, 0x1));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(s.PixelAt(x, y), (x < 2 && y >= 4) ? 0xABCDEFu : 0x112233u) << x << "," << y;
  }

  int pitch = 0;
  EXPECT_NE(s.Lock(&pitch), nullptr);
  EXPECT_EQ(s.Lock(&pitch), nullptr) << "one lock at a time";
  s.Unlock();
  EXPECT_NE(s.Lock(nullptr), nullptr);
  s.Unlock();

  // A 2 x 2 source stretched onto 4 x 4 at (6, 4): only the top left 2 x 2 of it lands.
  VideoSurface src(2, 2);
  uint8_t* bits = src.Lock(&pitch);
  const uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  for (int i = 0; i < 4; ++i) {
    // Pixel i lies in row i / 2 and column i % 2, and its bytes go in lowest first: blue, green,
    // red, then the unused one.
    for (int b = 0; b < 4; ++b) bits[(i / 2) * pitch + (i % 2) * 4 + b] = static_cast<uint8_t>(colours[i] >> (8 * b));
  }
  src.Unlock();
  const VideoRect dest{6, 4, 10, 8};
  // The scale comes from the whole destination, before clipping: each source pixel covers 2 x 2,
  // so (7, 5) still shows the first one. Clipping first and then squeezing the source into what is
  // left would put the white pixel there.
  EXPECT_TRUE(s.Blt(&dest, src, nullptr));
  EXPECT_EQ(s.PixelAt(6, 4), 0x0000FFu);
  EXPECT_EQ(s.PixelAt(7, 5), 0x0000FFu);
  EXPECT_EQ(s.PixelAt(5, 4), 0x112233u);
  // The whole surface from the whole source.
  EXPECT_TRUE(s.Blt(nullptr, src, nullptr));
  // Stretched to 8 x 6, each source pixel covers a block of 4 x 3, so the four corners show the
  // four colours.
  EXPECT_EQ(s.PixelAt(0, 0), 0x0000FFu);
  EXPECT_EQ(s.PixelAt(7, 0), 0x00FF00u);
  EXPECT_EQ(s.PixelAt(0, 5), 0xFF0000u);
  EXPECT_EQ(s.PixelAt(7, 5), 0xFFFFFFu);

  // A source rectangle that reaches past its surface is refused, not clipped as a destination is:
  // its right edge is 3 on a source 2 wide.
  const VideoRect beyondSource{0, 0, 3, 2};
  EXPECT_FALSE(s.Blt(nullptr, src, &beyondSource));
  VideoSurface other(2, 2, SurfaceType::kRgb565);
  EXPECT_FALSE(s.Blt(nullptr, other, nullptr)) << "formats differ";
  // A surface without any pixels can be made, but it has no memory to lock and nothing to fill.
  VideoSurface empty(0, 5);
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Lock(nullptr), nullptr);
  EXPECT_FALSE(empty.Fill(nullptr, 0));
}

}  // namespace
}  // namespace kvz::platform::video
