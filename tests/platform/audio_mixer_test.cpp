// The audio layer's mixer against its documented law, on a driver without a device: voices of
// every sample type, gains, resampling, loops, clamping, stops, whole files and streams.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datakit/audio_encoder.h"
#include "datakit/wav_writer.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_decoder.h"
#include "platform/audio/ffmpeg_library.h"
#include "platform/audio/wave.h"
#include "support/temp_dir.h"

namespace kvz::platform {
namespace {

// Audio moves only when a test calls Render, so frame counts are exact and no device thread takes
// part. The output mode is a global setting: the constructor switches it to manual before opening,
// and the destructor puts it back to device so that later tests start from there.
class ManualDriver {
 public:
  explicit ManualDriver(uint32_t rate = 22050, int voices = 8) {
    SetAudioOutputMode(AudioOutputMode::kManual);
    // The voice count is a preference read through a global call, so it has to be set before the
    // driver is opened. The call hands back the old value, which is restored straight after the
    // opening to keep the count from reaching other drivers.
    const int32_t old = AudioSetPreference(kAudioPrefMixerChannels, voices);
    WaveFormat format;
    format.samplesPerSec = rate;
    // Four bytes a frame: two channels of 16 bits, so 22050 frames make 88200 bytes a second.
    format.avgBytesPerSec = rate * 4;
    driver_ = AudioOpenOutput(format);
    AudioSetPreference(kAudioPrefMixerChannels, old);
  }
  ~ManualDriver() { SetAudioOutputMode(AudioOutputMode::kDevice); }
  AudioDriver* operator->() { return driver_.get(); }
  AudioDriver& get() { return *driver_; }
  // The result is interleaved: frame i has its left value at 2 * i and its right value at 2 * i +
  // 1, which is how the tests index it.
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    driver_->Render(out.data(), frames);
    return out;
  }

 private:
  std::unique_ptr<AudioDriver> driver_;
};

// Little-endian bytes of 16-bit samples, as a WAV file stores them.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) {
    out.push_back(static_cast<uint8_t>(s & 0xFF));
    // Going through uint16_t keeps the shift free of sign extension: -2 is 0xFFFE and is stored as
    // FE, FF.
    out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
  }
  return out;
}

// Sets a voice up completely before StartSample, because the start works from the address, type
// and rate given so far. The defaults are full volume, centre and a single pass. The handle is not
// checked: with every voice taken it is 0, the calls then do nothing and 0 is returned.
AudioSample PlayMemory(AudioDriver& d, const std::vector<uint8_t>& data, int32_t type, int32_t rate, int32_t volume = 127,
                       int32_t pan = 64, int32_t loops = 1) {
  const AudioSample s = d.AllocateSampleHandle();
  d.InitSample(s);
  d.SetSampleAddress(s, data.data(), static_cast<uint32_t>(data.size()));
  d.SetSampleType(s, type, 0);
  d.SetSamplePlaybackRate(s, rate);
  d.SetSampleVolume(s, volume);
  d.SetSamplePan(s, pan);
  d.SetSampleLoopCount(s, loops);
  d.StartSample(s);
  return s;
}

// Rounds halves away from zero, then limits to the 16-bit range: 2.5 gives 3, -2.5 gives -3 and
// 60000 gives 32767. Negative values need the ceil branch, since floor(-2.5 + 0.5) would give -2.
int16_t RoundClamp(double v) {
  const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  return static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, r)));
}

TEST(AudioMixerTest, MonoSourceAtFullVolumeAndCentreComesOutUnchangedOnBothChannels) {
  ManualDriver d;
  const auto sine = datakit::SineWave(500, 1, 22050, 441.0, 20000.0);
  const auto bytes = Bytes16(sine);
  const AudioSample s = PlayMemory(d.get(), bytes, kSampleMono16, 22050);
  EXPECT_EQ(d->SampleStatus(s), kSamplePlaying);
  // The source has 500 frames at the output's own rate, so 600 frames run 100 past its end. That
  // one call must both silence the tail and turn the status to done.
  const auto out = d.Render(600);
  for (size_t i = 0; i < 500; ++i) {
    ASSERT_EQ(out[2 * i], sine[i]) << i;
    ASSERT_EQ(out[2 * i + 1], sine[i]) << i;
  }
  // The OR of the two channels is zero only when both are zero.
  for (size_t i = 500; i < 600; ++i) EXPECT_EQ(out[2 * i] | out[2 * i + 1], 0);
  EXPECT_EQ(d->SampleStatus(s), kSampleDone);
}

TEST(AudioMixerTest, GainsFollowTheVolumeAndPanLaw) {
  struct Case {
    int32_t volume, pan;
  };
  // Pan 64 is the point where both sides have full gain: (127 - 64) / 63 and 64 / 64 are both 1.
  // On either side of it one channel stays at 1 and the other falls, which is why 63 is tried next
  // to 64.
  const Case cases[] = {{127, 64}, {127, 0}, {127, 127}, {64, 64}, {100, 32}, {100, 96}, {0, 64}, {127, 63}, {1, 1}};
  // With a constant level every frame has the same expected value, so checking the first one is
  // enough. The 64 frames outlast the 16 rendered, which keeps the end of the voice out of the
  // result.
  const std::vector<int16_t> level(64, 12000);
  const auto bytes = Bytes16(level);
  for (const Case& c : cases) {
    ManualDriver d;
    PlayMemory(d.get(), bytes, kSampleMono16, 22050, c.volume, c.pan);
    const auto out = d.Render(16);
    const double v = c.volume / 127.0;
    // For volume 100 and pan 32, 12000 * 100 / 127 is 9448.8. The left factor 95 / 63 is capped at
    // 1 and gives 9449, while the right factor 32 / 64 gives 4724.
    const double left = 12000.0 * v * std::min(1.0, (127 - c.pan) / 63.0);
    const double right = 12000.0 * v * std::min(1.0, c.pan / 64.0);
    EXPECT_EQ(out[0], RoundClamp(left)) << c.volume << " " << c.pan;
    EXPECT_EQ(out[1], RoundClamp(right)) << c.volume << " " << c.pan;
  }
  // Pan 0 leaves the right channel silent for a whole sine.
  ManualDriver d;
  const auto sine = Bytes16(datakit::SineWave(300, 1, 22050, 300.0, 30000.0));
  PlayMemory(d.get(), sine, kSampleMono16, 22050, 127, 0);
  const auto out = d.Render(300);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(out[2 * i + 1], 0);
}

TEST(AudioMixerTest, TwoFullScaleVoicesClampAndStereoKeepsItsChannels) {
  ManualDriver d;
  std::vector<int16_t> stereo;
  for (int i = 0; i < 100; ++i) {
    stereo.push_back(30000);
    stereo.push_back(-30000);
  }
  const auto bytes = Bytes16(stereo);
  PlayMemory(d.get(), bytes, kSampleStereo16, 22050);
  PlayMemory(d.get(), bytes, kSampleStereo16, 22050);
  const auto out = d.Render(100);
  for (size_t i = 0; i < 100; ++i) {
    // The voices add up to 60000 and -60000, beyond 16 bits. The sum has to be kept wider and
    // limited at the end; wrapped to 16 bits, 60000 would come out as -5536.
    ASSERT_EQ(out[2 * i], 32767);
    ASSERT_EQ(out[2 * i + 1], -32768);
  }
}

TEST(AudioMixerTest, EightBitSamplesAreCentredAndScaled) {
  ManualDriver d;
  std::vector<uint8_t> mono8;
  for (int i = 0; i < 256; ++i) mono8.push_back(static_cast<uint8_t>(i));
  PlayMemory(d.get(), mono8, kSampleMono8, 22050);
  std::vector<uint8_t> stereo8 = {0, 255, 128, 64, 200, 10};
  // A second driver keeps the stereo voice out of the mono ramp's mix, so both can be compared
  // with exact values.
  ManualDriver d2;
  PlayMemory(d2.get(), stereo8, kSampleStereo8, 22050);
  const auto out = d.Render(256);
  // Eight-bit samples are unsigned with silence at 128: byte 0 gives -32768, 128 gives 0 and 255
  // gives 32512, so the positive end stays short of 32767.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[2 * i], (i - 128) * 256) << i;
  const auto out2 = d2.Render(3);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out2[i], (stereo8[i] - 128) * 256) << i;
}

TEST(AudioMixerTest, ImaAdpcmDecodesToTheReferenceVector) {
  // One mono block: header predictor 100, step index 0, then the codes 7, 7, 8, 3. Worked by
  // hand from the step table: 7 -> 100 + (0 + 1 + 3 + 7) = 111, index 8 (step 16); 7 -> 111 +
  // (2 + 4 + 8 + 16) = 141, index 16 (step 34); 8 -> 141 - 4 = 137, index 15 (step 31); 3 ->
  // 137 + (3 + 7 + 15) = 162, index 14.
  const std::vector<uint8_t> block = {100, 0, 0, 0, 0x77, 0x38};
  std::vector<int16_t> decoded;
  DecodeImaAdpcm(block.data(), static_cast<uint32_t>(block.size()), 6, 1, decoded);
  EXPECT_EQ(decoded, (std::vector<int16_t>{100, 111, 141, 137, 162}));
  ManualDriver d;
  const AudioSample s = PlayMemory(d.get(), block, kSampleMonoAdpcm, 22050);
  // PlayMemory has already started the voice without a block size, so the size is set here and the
  // voice started again. Nothing was rendered in between, and the first output frame must be the
  // first decoded sample.
  d->SetSampleAdpcmBlockSize(s, 6);
  d->StartSample(s);
  const auto out = d.Render(5);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(out[2 * i], decoded[i]);

  // Stereo blocks from the data writers' encoder follow a sine closely and play as decoded.
  const auto sine = datakit::SineWave(1010, 2, 22050, 500.0, 16000.0);
  const std::string encoded = datakit::EncodeImaAdpcm(sine, 2, 512);
  std::vector<int16_t> back;
  DecodeImaAdpcm(reinterpret_cast<const uint8_t*>(encoded.data()), static_cast<uint32_t>(encoded.size()), 512, 2, back);
  ASSERT_GE(back.size(), sine.size());
  // After the step size has grown to the tone (a few frames from step index 0).
  for (size_t i = 2 * 32; i < sine.size(); ++i) ASSERT_NEAR(back[i], sine[i], 1200) << i;
  ManualDriver d2;
  const std::vector<uint8_t> bytes(encoded.begin(), encoded.end());
  const AudioSample s2 = d2->AllocateSampleHandle();
  d2->InitSample(s2);
  // Here the block size is set before the only start, unlike the mono voice above.
  d2->SetSampleAdpcmBlockSize(s2, 512);
  d2->SetSampleAddress(s2, bytes.data(), static_cast<uint32_t>(bytes.size()));
  d2->SetSampleType(s2, kSampleStereoAdpcm, 0);
  d2->SetSamplePlaybackRate(s2, 22050);
  d2->StartSample(s2);
  const auto out2 = d2.Render(static_cast<uint32_t>(back.size() / 2));
  EXPECT_EQ(out2, back);
}

TEST(AudioMixerTest, HalfRateSourceIsInterpolatedLinearly) {
  ManualDriver d(22050);
  const std::vector<int16_t> src = {0, 1000, -1000, 3001, 7};
  const auto bytes = Bytes16(src);
  PlayMemory(d.get(), bytes, kSampleMono16, 11025);
  const auto out = d.Render(12);
  for (size_t k = 0; k < src.size(); ++k) {
    // Each source frame lasts two output frames of two channels, so source frame k lands on out[4
    // * k] and the midpoint to the next one on out[4 * k + 2]. Between -1000 and 3001 the midpoint
    // is 1000.5, which rounds to 1001; the last one, between 7 and silence, is 3.5 and rounds to
    // 4.
    EXPECT_EQ(out[4 * k], src[k]);
    const double next = k + 1 < src.size() ? src[k + 1] : 0.0;  // silence after the last frame
    EXPECT_EQ(out[4 * k + 2], RoundClamp((src[k] + next) / 2.0)) << k;
  }
  EXPECT_EQ(out[20], 0);  // p reached the frame count: the voice has ended
}

TEST(AudioMixerTest, LoopCountsPlayOnceThreeTimesOrForever) {
  const std::vector<int16_t> src = {100, 200, 300, 400};
  const auto bytes = Bytes16(src);
  for (int32_t loops : {1, 3, 0}) {
    ManualDriver d;
    const AudioSample s = PlayMemory(d.get(), bytes, kSampleMono16, 22050, 127, 64, loops);
    const auto out = d.Render(40);
    // A count of 0 means endless, so all 40 frames sound; a count of 3 gives 12 frames and then
    // silence.
    const size_t sounding = loops == 0 ? 40 : 4u * static_cast<size_t>(loops);
    for (size_t i = 0; i < 40; ++i) {
      const int16_t expected = i < sounding ? src[i % 4] : 0;
      ASSERT_EQ(out[2 * i], expected) << "loops " << loops << " frame " << i;
    }
    EXPECT_EQ(d->SampleStatus(s), loops == 0 ? kSamplePlaying : kSampleDone);
  }
  // Between passes the interpolation reads the first frame again; after the last, silence.
  ManualDriver d;
  PlayMemory(d.get(), bytes, kSampleMono16, 11025, 127, 64, 2);
  const auto out = d.Render(18);
  // At half rate a pass takes 8 output frames. Frame 7 lies at source position 3.5, between 400
  // and the 100 that opens the second pass, which gives 250. Frame 15 is the same place in the
  // last pass and gives 200.
  EXPECT_EQ(out[2 * 7], RoundClamp((400 + 100) / 2.0));
  EXPECT_EQ(out[2 * 15], RoundClamp(400 / 2.0));
  EXPECT_EQ(out[2 * 16], 0);
}

TEST(AudioMixerTest, MemoryMayBeFreedRightAfterTheStop) {
  ManualDriver d;
  auto data = std::make_unique<std::vector<uint8_t>>(Bytes16(datakit::SineWave(4000, 1, 22050, 200.0, 9000.0)));
  // The voice loops without end, so the silence checked below can come only from the stop and not
  // from the data running out.
  const AudioSample s = PlayMemory(d.get(), *data, kSampleMono16, 22050, 127, 64, 0);
  d.Render(100);
  d->StopSample(s);
  data.reset();  // the address sanitizer catches any later read
  const auto out = d.Render(500);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(d->SampleStatus(s), kSampleStopped);
  // Started again it plays from the beginning of what it was given when it starts.
  std::vector<uint8_t> fresh = Bytes16({5, 6, 7});
  d->SetSampleAddress(s, fresh.data(), static_cast<uint32_t>(fresh.size()));
  d->SetSampleLoopCount(s, 1);
  d->StartSample(s);
  // The bytes are wiped after the start, yet 5 and 7 are still expected: the start must have taken
  // its own hold of the data.
  fresh.assign(fresh.size(), 0);
  const auto again = d.Render(3);
  EXPECT_EQ(again[0], 5);
  EXPECT_EQ(again[4], 7);
}

TEST(AudioMixerTest, HandleZeroAndUnknownHandlesDoNothing) {
  ManualDriver d(22050, 2);
  const std::vector<uint8_t> data = Bytes16({1, 2, 3});
  for (AudioSample h : {AudioSample{0}, AudioSample{3}, AudioSample{77}}) {
    d->InitSample(h);
    d->SetSampleAddress(h, data.data(), 6);
    d->SetSampleType(h, kSampleMono16, 0);
    d->SetSampleVolume(h, 50);
    d->StartSample(h);
    d->StopSample(h);
    d->LoadSampleBuffer(h, 0, data.data(), 6);
    EXPECT_EQ(d->SampleStatus(h), kSampleFree);
    EXPECT_EQ(d->SampleBufferReady(h), -1);
    EXPECT_EQ(d->SetNamedSampleFile(h, "x.wav", data.data(), 6, 0), 0);
    d->ReleaseSampleHandle(h);
  }
  for (AudioStream h : {AudioStream{0}, AudioStream{9}}) {
    d->StartStream(h);
    d->SetStreamVolume(h, 3);
    d->SetStreamLoopCount(h, 0);
    // Starting from -1 shows that the call writes 0 even for a handle it does not know.
    int32_t total = -1;
    d->StreamMsPosition(h, &total, nullptr);
    EXPECT_EQ(total, 0);
    d->CloseStream(h);
  }
  // Two voices: the third allocation gets none; a released one is handed out again.
  const AudioSample a = d->AllocateSampleHandle();
  const AudioSample b = d->AllocateSampleHandle();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_EQ(d->AllocateSampleHandle(), 0u);
  d->ReleaseSampleHandle(a);
  // Both voices were in use, so the one just released is the only one that can be handed out.
  EXPECT_EQ(d->AllocateSampleHandle(), a);
}

TEST(AudioMixerTest, SoundFilesDeclaringARateNoRecordingHasAreRefusedByEveryReader) {
  // 520 MHz once kept the resampler busy for half a minute and gigabytes.
  const auto tone = datakit::SineWave(300, 1, 22050, 700.0, 8000.0);
  // The limits are inclusive: 1000 and 384000 pass, while their neighbours 999 and 384001 are
  // refused. Parser and decoder must agree on the verdict and on the message.
  for (uint32_t rate : {999u, 384001u, 520000000u, 1000u, 384000u}) {
    SCOPED_TRACE(rate);
    datakit::WavSpec spec;
    spec.rate = rate;
    const std::string wav = datakit::MakeWav(spec, tone);
    const bool supported = rate >= 1000 && rate <= 384000;
    WaveInfo info;
    std::string error;
    EXPECT_EQ(ParseWave(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), info, &error), supported);
    EXPECT_EQ(error, supported ? "" : "sample rate out of range");
    AudioFileDecoder decoder;
    EXPECT_EQ(decoder.Open(std::vector<uint8_t>(wav.begin(), wav.end()), 22050, 2), supported);
    EXPECT_EQ(decoder.Error(), supported ? "" : "sample rate out of range");
  }
}

TEST(AudioMixerTest, WholeFilesPlayByContent) {
  ManualDriver d;
  const auto tone = datakit::SineWave(300, 2, 22050, 700.0, 8000.0);
  datakit::WavSpec spec;
  spec.channels = 2;
  // The chunk body is 7 bytes long. RIFF pads odd chunks to an even length, so a reader must step
  // over 8 bytes to find the next chunk.
  spec.chunksBeforeData.push_back({"LIST", "INFOxyz"});
  const std::string wav = datakit::MakeWav(spec, tone);
  const AudioSample s = d->AllocateSampleHandle();
  // The name says MP3 while the bytes are a WAV file, and further down it is the other way round:
  // the content decides.
  ASSERT_EQ(d->SetNamedSampleFile(s, "speech.mp3", wav.data(), static_cast<uint32_t>(wav.size()), 0), 1);
  EXPECT_EQ(d->SamplePlaybackRate(s), 22050);
  EXPECT_EQ(d->SampleType(s), kSampleStereo16);
  d->StartSample(s);
  const auto out = d.Render(300);
  // Nothing but the file set this voice up, so equality also needs an allocated voice to begin at
  // full volume and centre.
  EXPECT_EQ(out, tone);

  std::string mp3;
  ASSERT_TRUE(datakit::EncodeAudioFile(datakit::AudioFileKind::kMp3, datakit::SineWave(11025, 1, 11025, 440.0, 12000.0), 1,
                                       11025, 32000, mp3));
  const AudioSample m = d->AllocateSampleHandle();
  ASSERT_EQ(d->SetNamedSampleFile(m, "speech.wav", mp3.data(), static_cast<uint32_t>(mp3.size()), 0), 1);
  EXPECT_EQ(d->SamplePlaybackRate(m), 11025);
  d->StartSample(m);
  EXPECT_EQ(d->SampleStatus(m), kSamplePlaying);

  const std::string junk = "RIFF\x04\x00\x00\x00WAVEjunk and nothing more";
  const AudioSample j = d->AllocateSampleHandle();
  EXPECT_EQ(d->SetNamedSampleFile(j, "bad.wav", junk.data(), static_cast<uint32_t>(junk.size()), 0), 0);
  const std::string noise(700, '\x5a');
  EXPECT_EQ(d->SetNamedSampleFile(j, "bad.mp3", noise.data(), static_cast<uint32_t>(noise.size()), 0), 0);
}

// The decoder's libraries opened on a thread of their own (the menu's music asks for them so):
// the opening ends, once however often it is asked for, and the next stream opens with them.
TEST(AudioMixerTest, DecoderLibrariesOpenedBesideTheCallerServeTheNextStream) {
  StartLoadingFfmpeg();
  StartLoadingFfmpeg();
  FinishLoadingFfmpeg();
  // Asked only after FinishLoadingFfmpeg, because right after the start the loading thread may
  // still be at work.
  EXPECT_TRUE(FfmpegLoadEnded());
  std::string error;
  EXPECT_TRUE(LoadFfmpeg(&error)) << error;
  ManualDriver d(22050);
  std::string mp3;
  ASSERT_TRUE(datakit::EncodeAudioFile(datakit::AudioFileKind::kMp3, datakit::SineWave(22050, 1, 22050, 330.0, 9000.0), 1,
                                       22050, 64000, mp3));
  const AudioStream stream = d->OpenStream(std::vector<uint8_t>(mp3.begin(), mp3.end()));
  EXPECT_NE(stream, 0u);
  d->CloseStream(stream);
}

TEST(AudioMixerTest, MusicStreamsKnowTheirLengthLoopAndScaleTheirVolume) {
  ManualDriver d(22050);
  std::string mp3;
  ASSERT_TRUE(datakit::EncodeAudioFile(datakit::AudioFileKind::kMp3, datakit::SineWave(44100, 2, 22050, 330.0, 15000.0), 2,
                                       22050, 64000, mp3));
  const AudioStream once = d->OpenStream(std::vector<uint8_t>(mp3.begin(), mp3.end()));
  ASSERT_NE(once, 0u);
  int32_t total = 0;
  d->StreamMsPosition(once, &total, nullptr);
  EXPECT_NEAR(total, 2000, 120);  // the encoder's padding may count
  EXPECT_EQ(d->StreamStatus(once), kSampleStopped);  // paused until started
  for (int16_t v : d.Render(1000)) ASSERT_EQ(v, 0);
  d->SetStreamLoopCount(once, 1);
  d->StartStream(once);
  const auto loud = d.Render(22050);
  double energy = 0;
  for (int16_t v : loud) energy += std::abs(v);
  // The mean of a sine's absolute value is 2 / pi of its peak, about 9550 for 15000. The limit of
  // 5000 leaves room for the encoder's losses but would fail at half volume, about 4775.
  EXPECT_GT(energy / static_cast<double>(loud.size()), 5000.0);
  d->SetStreamVolume(once, 0);
  for (int16_t v : d.Render(2000)) ASSERT_EQ(v, 0);
  // A muted stream must still move on. With this call 54050 frames have been rendered since the
  // start, more than the 44100 of the tone plus any padding the length check above allows.
  d.Render(30000);
  EXPECT_EQ(d->StreamStatus(once), kSampleDone);
  d->CloseStream(once);

  const AudioStream endless = d->OpenStream(std::vector<uint8_t>(mp3.begin(), mp3.end()));
  d->SetStreamLoopCount(endless, 0);
  d->StartStream(endless);
  // Five seconds take a tone of about two seconds past its end twice.
  d.Render(22050 * 5);
  EXPECT_EQ(d->StreamStatus(endless), kSamplePlaying);
  d->CloseStream(endless);
  EXPECT_EQ(d->StreamStatus(endless), kSampleFree);

  const std::string mp2Bytes = [&] {
    std::string mp2;
    datakit::EncodeAudioFile(datakit::AudioFileKind::kMp2, datakit::SineWave(22050, 1, 22050, 200.0, 9000.0), 1, 22050,
                             64000, mp2);
    return mp2;
  }();
  EXPECT_NE(d->OpenStream(std::vector<uint8_t>(mp2Bytes.begin(), mp2Bytes.end())), 0u);
  EXPECT_EQ(d->OpenStream(std::vector<uint8_t>(100, 7)), 0u);
  EXPECT_FALSE(AudioLastError().empty());
}

TEST(AudioMixerTest, PushedPcmPlaysAsItComesAndCountsItsFrames) {
  ManualDriver d(22050);
  const AudioStream s = d->OpenPcmStream(22050, 2);
  const auto tone = datakit::SineWave(400, 2, 22050, 600.0, 7000.0);
  // The count is in frames, not values: 200 stereo frames are 400 values, which is why the second
  // push starts at tone.data() + 400.
  d->QueuePcm(s, tone.data(), 200);
  EXPECT_EQ(d->PcmQueuedFrames(s), 200u);
  const auto first = d.Render(200);
  // 398 values are the first 199 frames; the last queued frame is left out of the comparison.
  EXPECT_EQ(std::vector<int16_t>(first.begin(), first.begin() + 398), std::vector<int16_t>(tone.begin(), tone.begin() + 398));
  EXPECT_EQ(d->PcmPlayedFrames(s), 200u);
  for (int16_t v : d.Render(50)) ASSERT_EQ(v, 0);  // starved: silent, waiting
  d->QueuePcm(s, tone.data() + 400, 200);
  const auto second = d.Render(200);
  EXPECT_EQ(second[2], tone[402]);
  // The 50 starved frames are not counted: 450 were rendered, but only the 400 pushed ones were
  // played.
  EXPECT_EQ(d->PcmPlayedFrames(s), 400u);
}

TEST(AudioMixerTest, CaptureSinkKeepsTheMixAndWritesIt) {
  ManualDriver d;
  // Has to be on before the render whose mix is wanted.
  d->KeepMix(true);
  const auto bytes = Bytes16(datakit::SineWave(2205, 1, 22050, 440.0, 10000.0));
  PlayMemory(d.get(), bytes, kSampleMono16, 22050);
  d.Render(2205);
  const std::string path = test::TestOutputDir() + "/audio_mixer_sine.wav";
  // The file is written before TakeMix, which hands the kept mix over and leaves it empty. The
  // count of rendered frames is not affected by that.
  ASSERT_TRUE(d->WriteMixWav(path));
  const auto kept = d->TakeMix();
  EXPECT_EQ(kept.size(), 2205u * 2);
  EXPECT_TRUE(d->TakeMix().empty());
  EXPECT_EQ(d->RenderedFrames(), 2205u);
}

}  // namespace
}  // namespace kvz::platform
