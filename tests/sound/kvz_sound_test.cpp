// kvz-sound mix: a script of timed events rendered into a WAV file, checked frame by frame
// against the mixing law; bad lines and refused files end it with exit code 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datakit/wav_writer.h"
#include "platform/audio/wave.h"
#include "support/temp_dir.h"
#include "support/build_paths.h"

namespace kvz::test {
namespace {

// Runs the real tool through the shell inside the temporary folder and returns its exit code, or
// -1 if it did not exit normally. The script, err.txt and out.wav stay in the folder, so a caller
// can read the mix afterwards.
int RunMix(const TempDir& dir, const std::string& script, std::string* error = nullptr) {
  dir.Write("script.txt", script);
  const std::string command = "cd " + dir.path() + " && " + kvz::test::kBinaryDir + "/kvz-sound mix script.txt out.wav 2> err.txt";
  const int status = std::system(command.c_str());
  if (error) *error = dir.Read("err.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KvzSoundTest, MixesTimedEventsByTheLaw) {
  TempDir dir;
  datakit::WavSpec spec;
  dir.Write("tone.wav", datakit::MakeWav(spec, std::vector<int16_t>(1000, 8000)));
  const std::string script =
      "# a test mix\n"
      "rate 22050\n"
      "length 100\n"
      "at 0 play a tone.wav\n"
      "at 10 set a pan 0\n"
      "at 20 stop a\n"
      "\n"
      "at 30 play b tone.wav volume 64 loop 2\n";
  ASSERT_EQ(RunMix(dir, script), 0);
  const std::string out = dir.Read("out.wav");
  platform::WaveInfo info;
  ASSERT_TRUE(platform::ParseWave(reinterpret_cast<const uint8_t*>(out.data()), out.size(), info));
  EXPECT_EQ(info.format.channels, 2);
  EXPECT_EQ(info.format.bitsPerSample, 16);
  EXPECT_EQ(info.format.samplesPerSec, 22050u);
  // 100 ms at 22050 Hz are 2205 frames, each of two 16-bit samples.
  ASSERT_EQ(info.dataBytes, 2205u * 4);
  std::vector<int16_t> mix(2205 * 2);
  std::memcpy(mix.data(), out.data() + info.dataOffset, info.dataBytes);
  // 8000 x 64 / 127 = 4031.5 before rounding, which gives 4031.
  const int16_t b = static_cast<int16_t>(std::lround(8000.0 * 64 / 127));
  // Event times truncate to frames: 10 ms is 220.5 and becomes 220, 20 ms is 441, 30 ms is 661.5
  // and becomes 661. Voice b plays its 1000 frames twice, to frame 2661, and so sounds to the end
  // of the mix; one pass would stop at 1661.
  for (size_t f = 0; f < 2205; ++f) {
    int16_t left = 0;
    int16_t right = 0;
    if (f < 220) {
      left = right = 8000;
    } else if (f < 441) {
      left = 8000;  // pan 0 from frame trunc(10 x 22050 / 1000)
    } else if (f >= 661) {
      left = right = b;
    }
    ASSERT_EQ(mix[2 * f], left) << f;
    ASSERT_EQ(mix[2 * f + 1], right) << f;
  }
}

TEST(KvzSoundTest, BadLinesAndRefusedFilesEndWithAMessage) {
  TempDir dir;
  dir.Write("tone.wav", datakit::MakeWav({}, std::vector<int16_t>(100, 1)));
  dir.Write("broken.wav", "RIFF\x04\x00\x00\x00WAVE");
  // Where the fault is in a later event, a valid play comes first, so that the voice exists and
  // only the second line can be refused.
  const char* bad[] = {
      "rate 48000\n",
      "length soon\n",
      "at 0 play a\n",
      "at 0 play a tone.wav volume 200\n",
      "at 0 set a volume 3\n",
      "at 0 play a tone.wav\nat 5 jump a\n",
      "at 0 play a tone.wav\nat 5 stop a now\n",
      "play a tone.wav\n",
      "at 0 play a missing.wav\n",
      "at 0 play a broken.wav\n",
  };
  for (const char* script : bad) {
    std::string error;
    EXPECT_EQ(RunMix(dir, script, &error), 1) << script;
    // Exit code 1 alone could also come from a failed cd in the shell; the prefix ties it to the
    // tool.
    EXPECT_NE(error.find("kvz-sound: "), std::string::npos) << script;
  }
  // There is no length line, so the voice alone decides how long the mix is.
  EXPECT_EQ(RunMix(dir, "rate 44100\nat 0 play a tone.wav loop 3\n"), 0);
  // Until the voice has ended: 300 frames at 22050 Hz are 600 at 44100 Hz.
  EXPECT_EQ(dir.Read("out.wav").size(), 44u + 600u * 4);
}

}  // namespace
}  // namespace kvz::test
