// Effects, positional laws, the effect pool's rotation and the loop sounds of units, checked on
// the voices of the audio layer that the manager sets up.
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <type_traits>

#include "sound/sound_fixture.h"

namespace kvz::test {
namespace {

// Near 60000 a float steps by 1/256, so the whole-number offsets used below stay exact. An effect
// 444 to the side therefore has a squared distance of exactly 197136, the bound where its volume
// reaches 0.
constexpr float kEffectsLx = 60000.0f;  // the listener, looking along +y
constexpr float kEffectsLy = 60000.0f;

// The expected values pin both the ends of the laws and the way they round. The middle values fit
// straight lines in the squared distance with the fraction cut off: for 100000, 127 x (197136 -
// 100000) / (197136 - 16384) is 68.2, giving 68. For radii 100 and 300 at 200, 127 x (90000 -
// 40000) / (90000 - 10000) is 79.4, giving 79.
TEST(SoundLaws, OneTable) {
  struct Row {
    const char* what;
    int32_t got;
    int32_t expected;
  };
  // The laws take squared distances, so emitter 40000 means 200 units away. The pan rows fit 64
  // minus half the lateral offset, held to 0..127: +100 gives 14, and -128 would give 128 but
  // stays at 127. Reversed stereo mirrors the offset about the centre, so 14 becomes 114.
  const Row rows[] = {
      {"distance 16383", DistanceVolume(16383.0f), 127},
      {"distance 197136", DistanceVolume(197136.0f), 0},
      {"distance 100000", DistanceVolume(100000.0f), 68},
      {"lateral +100", PanFromLateral(100.0f, false), 14},
      {"lateral +100 reversed", PanFromLateral(100.0f, true), 114},
      {"lateral +128", PanFromLateral(128.0f, false), 0},
      {"lateral -128", PanFromLateral(-128.0f, false), 127},
      {"lateral 0", PanFromLateral(0.0f, false), 64},
      {"camera 248 up", EnvironmentRuleVolume(127, 100, false, 248.0f), 63},
      {"briefing, camera 32 up", EnvironmentRuleVolume(127, 100, true, 32.0f), 15},
      {"camera 465 up", EnvironmentRuleVolume(127, 100, false, 465.0f), 0},
      {"environment volume 50", EnvironmentRuleVolume(127, 50, false, 10.0f), 63},
      {"emitter 16384", EmitterDistanceVolume(16384.0f), 127},
      {"emitter 40000", EmitterDistanceVolume(40000.0f), 65},
      {"emitter 65536", EmitterDistanceVolume(65536.0f), 0},
      {"radii 100/300 at 200", RadiusVolume(40000.0f, 10000.0f, 90000.0f), 79},
      {"radii equal", RadiusVolume(40000.0f, 40000.0f, 40000.0f), 127},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;

  float forward = 0;
  float lateral = 0;
  float d2 = 0;
  // The source is 3 to the right of a listener looking along +y and 4 ahead. Lateral is thus
  // positive to the left, which is why a positive lateral gives a pan below 64. The last output is
  // the squared distance, 9 + 16 = 25, with no root taken.
  ProjectToListener(103.0f, 204.0f, 100.0f, 200.0f, 0.0f, 1.0f, &forward, &lateral, &d2);
  EXPECT_FLOAT_EQ(forward, 4.0f);
  EXPECT_FLOAT_EQ(lateral, -3.0f);
  EXPECT_FLOAT_EQ(d2, 25.0f);
}

// Seconds since the program started, as a double: fine enough for 0.1 s steps however long the
// machine has been running.
TEST(SoundClock, SecondsSinceTheProgramStarted) {
  // The type is part of the contract: past 2^20 seconds, about 12 days, a float moves in steps of
  // 0.125 and could no longer resolve 0.1 s.
  static_assert(std::is_same_v<decltype(GetSeconds()), double>);
  // The process's age from its start time in clock ticks after boot and the machine's uptime.
  std::string stat;
  std::string uptime;
  ASSERT_TRUE(platform::ReadWholeFile("/proc/self/stat", stat));
  ASSERT_TRUE(platform::ReadWholeFile("/proc/uptime", uptime));
  // The second field is the program name in parentheses, which may itself hold spaces or
  // parentheses. Cutting after the last ')' and the blank behind it makes field 3 the first one
  // read, and the loop leaves field 22 in the string.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: the start time
  // The uptime file holds two numbers; stod stops at the blank after the first, the seconds since
  // boot. The start time is in clock ticks, so it is divided by the tick rate before the
  // subtraction.
  const double age = std::stod(uptime) - std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double t0 = GetSeconds();
  EXPECT_GE(t0, 0.0);
  // The extra second covers the coarse units of both proc values and the time that passes between
  // reading them and asking the clock.
  EXPECT_LE(t0, age + 1.0);
  platform::SleepMs(30);
  const double t1 = GetSeconds();
  // The lower bound leaves a millisecond of slack for rounding. The upper one is wide because a
  // loaded machine may wake the sleeper late; it still catches a clock that counts in the wrong
  // unit.
  EXPECT_GE(t1 - t0, 0.029);
  EXPECT_LT(t1 - t0, 5.0);
}

class SoundEffectsTest : public SoundFixture {};

TEST_F(SoundEffectsTest, PositionalEffectsFollowTheLaws) {
  Start();
  WriteWave("data\\sounds\\_effects\\shot.wav", 22050);
  struct Case {
    float dx, dy;
    uint8_t flags;
    float camera;
    bool briefing;
    uint32_t reverse;
    int32_t volume, pan;
  };
  // Offsets are source minus listener, so a negative dx lies to the left. In the third row 300 x
  // 300 + 100 x 100 = 100000 gives volume 68, while the lateral -300 would pan to 214 and is held
  // at 127. The rows at dy 50 are within full volume and dead ahead, so what changes there comes
  // from the environment flag, the camera and the briefing.
  const Case cases[] = {
      {-100, 0, 0, 20, false, 0, 127, 14},                  // lateral +100
      {-100, 0, 0, 20, false, 1, 127, 114},                 // reverse stereo
      {300, 100, 0, 20, false, 0, 68, 127},                 // squared distance 100000
      {444, 0, 0, 20, false, 0, 0, 127},                    // 197136
      {0, 50, kSoundEnvironment, 248, false, 0, 63, 64},    // camera 248 up
      {0, 50, kSoundEnvironment, 30, true, 0, 15, 64},      // briefing
      {0, 50, 0, 248, true, 0, 127, 64},                    // effects ignore camera and briefing
      {-100, 0, kSoundNoPan, 20, false, 0, 127, 64},        // centred
  };
  for (const Case& c : cases) {
    // The world and the stereo setting must be in place before the effect starts, because volume
    // and pan are read back right after PlayEffect with no update in between.
    world.cameraHeight = c.camera;
    world.briefing = c.briefing;
    manager->SetReverseStereo(c.reverse);
    // The index has to be read before playing, since a start moves the rotation on. It names the
    // channel used whether that channel is free or all three are busy, so the rows beyond the
    // third simply cut off older effects.
    const int channel = manager->NextEffectChannel();
    SoundPosition at{kEffectsLx + c.dx, kEffectsLy + c.dy, kEffectsLx, kEffectsLy, 0.0f, 1.0f, c.flags};
    ASSERT_EQ(manager->PlayEffect("shot.wav", nullptr, nullptr, &at), 0);
    const AudioSample s = manager->EffectChannelSample(channel);
    EXPECT_EQ(Driver().SampleVolume(s), c.volume) << c.dx << " " << c.dy << " flags " << int{c.flags};
    EXPECT_EQ(Driver().SamplePan(s), c.pan) << c.dx << " " << c.dy << " flags " << int{c.flags};
    EXPECT_EQ(Driver().SampleStatus(s), platform::kSamplePlaying);
  }
  // The effects volume scales effects; without a position and parameters the effect plays
  // centred at effects volume x 127 / 100.
  manager->SetReverseStereo(0);
  manager->SetEffectsVolume(50);
  int channel = manager->NextEffectChannel();
  SoundPosition near{kEffectsLx, kEffectsLy + 10, kEffectsLx, kEffectsLy, 0.0f, 1.0f, 0};
  manager->PlayEffect("shot.wav", nullptr, nullptr, &near);
  // 127 x 50 / 100 is 63.5, cut down to 63.
  EXPECT_EQ(Driver().SampleVolume(manager->EffectChannelSample(channel)), 63);
  channel = manager->NextEffectChannel();
  manager->PlayEffect("shot.wav", nullptr, nullptr, nullptr);
  EXPECT_EQ(Driver().SampleVolume(manager->EffectChannelSample(channel)), 63);
  EXPECT_EQ(Driver().SamplePan(manager->EffectChannelSample(channel)), 64);
  channel = manager->NextEffectChannel();
  SampleParams params;
  params.volume = 12;
  params.pan = 100;
  params.rate = 11025;
  // The flags say which fields apply. The effects volume is still 50 here, yet the volume given
  // comes through as 12 and not 6: explicit parameters are not scaled. The filter flag does not
  // keep the other three from being set.
  params.flags = kParamVolume | kParamPan | kParamRate | kParamFilter;
  manager->PlayEffect("shot.wav", &params, nullptr, nullptr);
  const AudioSample s = manager->EffectChannelSample(channel);
  EXPECT_EQ(Driver().SampleVolume(s), 12);
  EXPECT_EQ(Driver().SamplePan(s), 100);
  EXPECT_EQ(Driver().SamplePlaybackRate(s), 11025);
}

TEST_F(SoundEffectsTest, PlayingPositionalEffectsAreReleveledEachFrame) {
  Start();
  WriteWave("data\\sounds\\_effects\\hum.wav", 22050);
  // The no-pan flag holds for the start alone. Using it here makes the later change of pan
  // attributable to the update.
  SoundPosition at{kEffectsLx - 100, kEffectsLy, kEffectsLx, kEffectsLy, 0.0f, 1.0f, kSoundNoPan};
  const int channel = manager->NextEffectChannel();
  manager->PlayEffect("hum.wav", nullptr, nullptr, &at);
  const AudioSample s = manager->EffectChannelSample(channel);
  EXPECT_EQ(Driver().SamplePan(s), 64);  // centred when it starts...
  manager->UpdatePositionalEffects(kEffectsLx, kEffectsLy, 0.0f, 1.0f);
  EXPECT_EQ(Driver().SamplePan(s), 14);  // ...and panned from the first update on
  // The listener is now 300 to the right of the source and 100 ahead of it, a squared distance of
  // 100000, hence 68.
  manager->UpdatePositionalEffects(kEffectsLx - 100 + 300, kEffectsLy + 100, 0.0f, 1.0f);
  EXPECT_EQ(Driver().SampleVolume(s), 68);
  // An effect without a position is left alone.
  const int plain = manager->NextEffectChannel();
  manager->PlayEffect("hum.wav", nullptr, nullptr, nullptr);
  // At 5000 units a positional effect would be silent, so the unchanged 127 shows that this one
  // was skipped.
  manager->UpdatePositionalEffects(kEffectsLx + 5000, kEffectsLy, 0.0f, 1.0f);
  EXPECT_EQ(Driver().SampleVolume(manager->EffectChannelSample(plain)), 127);
}

TEST_F(SoundEffectsTest, EveryChannelBusyCutsOffTheOneAtTheRotationIndex) {
  Start();  // three effect channels
  WriteWave("data\\sounds\\_effects\\long.wav", 22050 * 3);
  WriteWave("data\\sounds\\_effects\\short.wav", 100);
  // Three starts use channels 0, 1 and 2, and the index wraps back to 0. Nothing is rendered
  // meanwhile, so all three remain busy.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(manager->PlayEffect("long.wav", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(manager->NextEffectChannel(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(device.IsSamplePlaying(manager->EffectChannelSample(i)));
  // The sample's data address serves as its identity: it changes when a channel is given another
  // sound and stays the same when the channel is left alone.
  const void* before = Driver().SampleAddress(manager->EffectChannelSample(0));
  manager->PlayEffect("short.wav", nullptr, nullptr, nullptr);
  EXPECT_NE(Driver().SampleAddress(manager->EffectChannelSample(0)), before);
  // 100 frames of 16-bit mono make 200 bytes, which proves that the short sound now sits in
  // channel 0.
  EXPECT_EQ(Driver().SampleBytes(manager->EffectChannelSample(0)), 200u);
  EXPECT_EQ(manager->NextEffectChannel(), 1);
  // Channel 0 plays out; the rotation is at 1, which is busy, so the free channel 0 is taken and
  // the rotation continues after it.
  std::vector<int16_t> mix(2 * 200);
  // 200 frames outlast the short sound's 100 but not the 66150 of the long ones, so channel 0
  // becomes free while 1 and 2 play on. The buffer is twice as long because the output is
  // interleaved stereo.
  Driver().Render(mix.data(), 200);
  EXPECT_FALSE(device.IsSamplePlaying(manager->EffectChannelSample(0)));
  const void* one = Driver().SampleAddress(manager->EffectChannelSample(1));
  manager->PlayEffect("short.wav", nullptr, nullptr, nullptr);
  EXPECT_EQ(Driver().SampleAddress(manager->EffectChannelSample(1)), one);
  // The index ends at 1 again because it is set to one past the channel taken, 0, and not one past
  // the busy channel where the search began.
  EXPECT_EQ(manager->NextEffectChannel(), 1);
  manager->StopAllEffects();
  // Stopping all effects also puts the rotation back to its start.
  EXPECT_EQ(manager->NextEffectChannel(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(device.IsSamplePlaying(manager->EffectChannelSample(i)));
}

TEST_F(SoundEffectsTest, EffectNamesAreRetriedWithWavButSampleFilesAreNot) {
  Start();
  WriteWave("data\\sounds\\_effects\\m_in.wav");
  WriteWave("data\\briefings\\sounds\\talk.wav", 500);
  // 0 means success and 1 failure. Without a folder the name is looked up among the effects; a
  // folder passed as third argument replaces that one.
  EXPECT_EQ(manager->PlayEffect("m_in", nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(device.IsSamplePlaying(manager->EffectChannelSample(0)));
  EXPECT_EQ(manager->PlayEffect("missing", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(manager->PlayEffect("talk", nullptr, "data\\briefings\\sounds", nullptr), 0);
  // Both files exist and were just played through PlayEffect, so the failure comes from the absent
  // extension alone.
  EXPECT_EQ(manager->PlaySampleFile("m_in", nullptr), 1);
  EXPECT_EQ(manager->PlaySampleFile("talk", "data\\briefings\\sounds"), 1);
  const int channel = manager->NextEffectChannel();
  EXPECT_EQ(manager->PlaySampleFile("talk.wav", "data\\briefings\\sounds"), 0);
  const AudioSample file = manager->EffectChannelSample(channel);
  EXPECT_TRUE(device.IsSamplePlaying(file));
  // The end of a briefing stops its sample files and nothing else.
  manager->StopSampleFiles();
  EXPECT_FALSE(device.IsSamplePlaying(file));
  // The effect in channel 0 shares the pool of channels with the sample file, so the stop has to
  // tell the two kinds apart.
  EXPECT_TRUE(device.IsSamplePlaying(manager->EffectChannelSample(0)));
  // An empty file plays nothing and is no failure.
  log.dir().Write("data\\sounds\\_effects\\empty.wav", "");
  EXPECT_EQ(manager->PlaySampleFile("empty.wav", nullptr), 0);
}

TEST_F(SoundEffectsTest, SampleTypesAndBlockSizesComeFromTheFormat) {
  Start();
  WriteWave("data\\sounds\\_effects\\s8.wav", 300, 11025, 2, datakit::WavEncoding::kPcm8);
  WriteWave("data\\sounds\\_effects\\ima.wav", 1017, 22050, 1, datakit::WavEncoding::kImaAdpcm);
  struct Case {
    const char* name;
    int32_t type;
    uint32_t block;
    int32_t rate;
  };
  // A block size of 0 marks a row that is not ADPCM, for which the block check is skipped.
  for (const Case& c : {Case{"s8.wav", platform::kSampleStereo8, 0, 11025}, Case{"ima.wav", platform::kSampleMonoAdpcm, 256, 22050}}) {
    const int channel = manager->NextEffectChannel();
    ASSERT_EQ(manager->PlayEffect(c.name, nullptr, nullptr, nullptr), 0);
    const AudioSample s = manager->EffectChannelSample(channel);
    EXPECT_EQ(Driver().SampleType(s), c.type) << c.name;
    if (c.block != 0) {
      EXPECT_EQ(Driver().SampleAdpcmBlockSize(s), c.block) << c.name;
    }
    EXPECT_EQ(Driver().SamplePlaybackRate(s), c.rate) << c.name;
  }
}

TEST_F(SoundEffectsTest, ChannelCountsAndMixerVoices) {
  struct Case {
    int channels;
    int voices;
  };
  for (const Case& c : {Case{8, 10}, Case{12, 14}, Case{16, 18}, Case{-3, 10}}) {
    SoundDevice d;
    SoundDeviceParams params;
    params.format = &format;
    params.channelCount = c.channels;
    ASSERT_EQ(d.Open(nullptr, 0, params), 1);
    EXPECT_EQ(d.Driver()->VoiceCount(), c.voices) << c.channels;
  }
  // Before Init and with sound disabled nothing plays and nothing fails.
  WriteWave("data\\sounds\\_effects\\a.wav");
  // The manager has not been started yet: the call answers 0, but the count asked for is not kept,
  // as the zero two lines on shows.
  EXPECT_EQ(manager->SetEffectChannelCount(4), 0);
  EXPECT_EQ(manager->PlayEffect("a.wav", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(manager->EffectChannelCount(), 0);
  SoundManager off(device, world);
  SoundDeviceParams params;
  params.format = &format;
  // The last argument disables sound. Init then answers 0 like a success, so callers must ask
  // Initialised or Disabled to tell the difference.
  EXPECT_EQ(off.Init(nullptr, 0, params, 1), 0);
  EXPECT_TRUE(off.Disabled());
  EXPECT_FALSE(off.Initialised());
  EXPECT_EQ(off.PlayEffect("a.wav", nullptr, nullptr, nullptr), 0);
  // An output the layer refuses leaves the manager uninitialised: Init answers 1.
  WaveFormat mono = format;
  mono.channels = 1;
  params.format = &mono;
  SoundManager refused(device, world);
  EXPECT_EQ(refused.Init(nullptr, 0, params, 0), 1);
  EXPECT_FALSE(refused.Initialised());
  Start(12);
  // Of the 12 channels 4 go to effects, which leaves 8 for the device's sample pool. A request for
  // 0 effect channels is refused with 1 and the pool keeps its size.
  EXPECT_EQ(manager->EffectChannelCount(), 4);
  EXPECT_EQ(manager->SetEffectChannelCount(0), 1);
  EXPECT_EQ(device.PoolCount(), 8);
}

class SoundEmitterTest : public SoundFixture {
 protected:
  void SetUp() override {
    Start(12);  // four emitter channels
    WriteWave("data\\sounds\\u_movement\\engine.wav", 2205, 22050);
  }
  // Builds an emitter that is audible by default: seen, with a loop sound and with an engine mode,
  // which the moving state requires. Tests change single fields from there. The loop name has no
  // extension although the file on disk does.
  EmitterFacts Facts(float dx, float dy) {
    EmitterFacts f;
    f.x = kEffectsLx + dx;
    f.y = kEffectsLy + dy;
    f.loopName = "engine";
    f.loopFolder = "data\\sounds\\u_movement";
    f.engineSoundMode = 1;
    f.visible = true;
    return f;
  }
  // Finds the sample through the entity because channels are reordered by distance at updates. It
  // returns 0, the handle that stands for no sample, when the entity has no channel.
  AudioSample SampleOf(Entity* e) {
    for (const auto& c : manager->EmitterChannelsInUse()) {
      if (c.entity == e) return c.sample;
    }
    return 0;
  }
};

TEST_F(SoundEmitterTest, LoopSoundsFollowTheEmitterLaw) {
  struct Case {
    float dx;
    bool busy;
    int32_t mode;
    bool fullSpeed;
    int32_t volume, rate;
  };
  // Idle is 127 x 0.4 = 50.8, cut to 50, and the busy rate is 22050 x 1.2 = 26460. An owner at
  // full speed puts a busy unit back to the idle values. At 200 units, 127 x (65536 - 40000) /
  // (65536 - 16384) is 65.98, cut to 65.
  const Case cases[] = {
      {0, false, 1, false, 50, 22050},    // idle: volume x 0.4
      {0, true, 1, false, 127, 26460},    // busy engine: rate x 1.2
      {0, true, 2, false, 127, 26460},
      {0, true, 0, false, 127, 22050},    // busy without an engine mode
      {0, true, 1, true, 50, 22050},      // owner at unit speed 3
      {200, true, 1, false, 65, 26460},   // squared distance 40000
  };
  int n = 0;
  for (const Case& c : cases) {
    // The index is advanced here already, so the number in a failure message is the row counted
    // from one.
    Entity* e = FakeEntity(n++);
    EmitterFacts f = Facts(c.dx, 0);
    f.orderBlocked = c.busy;
    f.engineSoundMode = c.mode;
    f.ownerFullSpeed = c.fullSpeed;
    // The facts go into the world before the state is set, because registering an emitter can
    // depend on them: a moving state without an engine mode is turned away.
    world.emitters[e] = f;
    manager->SetEmitterState(kSoundEmitterIdle, e);
    manager->UpdateEmitterSounds(kEffectsLx, kEffectsLy, 0.0f, 1.0f);
    const AudioSample s = SampleOf(e);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(Driver().SampleVolume(s), c.volume) << n;
    EXPECT_EQ(Driver().SamplePlaybackRate(s), c.rate) << n;
    EXPECT_EQ(Driver().SampleLoopCount(s), 10000);
    // Removing the emitter keeps it from competing for channels in later rows, all of which use
    // the same listener.
    manager->RemoveEmitter(e);
  }
  // An air unit fades with the height between it and the camera.
  Entity* plane = FakeEntity(50);
  EmitterFacts f = Facts(0, 0);
  f.orderBlocked = true;
  f.air = true;
  f.flyingHeight = 100.0f;
  // The gap is 348 - 100 = 248, which halves the volume: 127 becomes 63, the same value the
  // environment rule gives for a camera 248 up.
  world.cameraHeight = 348.0f;  // 248 between them
  world.emitters[plane] = f;
  manager->SetEmitterState(kSoundEmitterMoving, plane);
  manager->UpdateEmitterSounds(kEffectsLx, kEffectsLy, 0.0f, 1.0f);
  EXPECT_EQ(Driver().SampleVolume(SampleOf(plane)), 63);
}

TEST_F(SoundEmitterTest, OnlyTheNearestPerceivedEmittersGetChannels) {
  // Six emitters; one unseen, one beyond 384 on an axis: four channels for the four nearest.
  const float offsets[6] = {300, 10, 200, 50, 100, 20};
  for (int i = 0; i < 6; ++i) {
    world.emitters[FakeEntity(i)] = Facts(offsets[i], 0);
    manager->SetEmitterState(kSoundEmitterIdle, FakeEntity(i));
  }
  world.emitters[FakeEntity(5)].visible = false;
  world.emitters[FakeEntity(6)] = Facts(390, 0);
  manager->SetEmitterState(kSoundEmitterIdle, FakeEntity(6));
  std::vector<Entity*> near;
  // The limit of 10 is not reached. Entity 5 at 20 is unseen and entity 6 at 390 is too far, which
  // leaves five, nearest first: 10, 50, 100, 200, 300. Being listed does not yet mean having a
  // channel; entity 0 at 300 misses the four.
  EXPECT_EQ(manager->FindNearEmitters(kEffectsLx, kEffectsLy, near, 10), 5);
  EXPECT_EQ(near, (std::vector<Entity*>{FakeEntity(1), FakeEntity(3), FakeEntity(4), FakeEntity(2), FakeEntity(0)}));
  manager->UpdateEmitterSounds(kEffectsLx, kEffectsLy, 0.0f, 1.0f);
  auto channels = manager->EmitterChannelsInUse();
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_EQ(channels[0].entity, FakeEntity(1));
  EXPECT_EQ(channels[3].entity, FakeEntity(2));
  const AudioSample kept2 = SampleOf(FakeEntity(2));
  const AudioSample kept4 = SampleOf(FakeEntity(4));
  // The listener moves: the channels of emitters that stay near are taken over, the others'
  // samples go back to the pool and the new nearest get samples of their own.
  manager->UpdateEmitterSounds(kEffectsLx + 250, kEffectsLy, 0.0f, 1.0f);
  channels = manager->EmitterChannelsInUse();
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_EQ(channels[0].entity, FakeEntity(2));
  EXPECT_EQ(channels[1].entity, FakeEntity(0));
  EXPECT_EQ(channels[2].entity, FakeEntity(6));
  // An unchanged handle means the loop runs on without a restart, even though entity 2 moved from
  // the last channel to the first.
  EXPECT_EQ(SampleOf(FakeEntity(2)), kept2);
  EXPECT_EQ(SampleOf(FakeEntity(4)), kept4);
  int busy = 0;
  for (int i = 0; i < device.PoolCount(); ++i) busy += device.PoolSampleBusy(i) ? 1 : 0;
  // Two samples kept and two newly taken make four. If those of entities 1 and 3 had not been
  // returned, six would be busy.
  EXPECT_EQ(busy, 4);
  for (const auto& c : channels) EXPECT_TRUE(device.IsSamplePlaying(c.sample));
  // A moving state needs an engine mode; leaving the list frees the channel at the next update.
  world.emitters[FakeEntity(0)].engineSoundMode = 0;
  manager->SetEmitterState(kSoundEmitterMoving, FakeEntity(0));
  // The unseen entity 5 still counts: being out of sight costs an emitter its channel, not its
  // place in the list.
  EXPECT_EQ(manager->EmitterCount(), 6);  // seven registered, one dropped
  manager->FreeEmitters();
  EXPECT_EQ(manager->EmitterCount(), 0);
  // FreeEmitters gives the samples back itself; no further update is needed.
  for (int i = 0; i < device.PoolCount(); ++i) EXPECT_FALSE(device.PoolSampleBusy(i));
}

}  // namespace
}  // namespace kvz::test
