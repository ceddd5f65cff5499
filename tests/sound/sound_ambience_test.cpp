// The mission's ambience on a fake world: environment loops with radii and the environment
// rule, the loop channel budget, day and night, the listener cache, isle atmospheres, and the
// timing and odds of random sounds.
#include "sound/sound_fixture.h"

namespace kvz::test {
namespace {

// The listener stands at the same x and y, so kCell serves for both axes.
constexpr float kLx = 60000.0f;
constexpr float kLy = 60000.0f;
constexpr int kCell = 3750;  // the listener's cell (kLx / 16)

// A test adds its sources, lists them in the cluster under the listener, calls FinishLoading and
// only then updates. The sources must come before FinishLoading, which indexes the random ones and
// picks the sound sets.
class SoundAmbienceTest : public SoundFixture {
 protected:
  void SetUp() override {
    Start(12);  // four environment loop channels, four emitter channels
    for (const char* name : {"surf_day.wav", "surf_night.wav", "wind.wav", "water\\ocean_01.wav", "a.wav", "b.wav",
                             "c.wav", "rain.wav"}) {
      WriteWave(std::string("data\\sounds\\_environment\\") + name, 1000);
    }
    WriteWave("data\\sounds\\_random\\gull.wav", 300);
    WriteWave("data\\sounds\\_random\\bird.wav", 300);
    manager->BeginEnvironmentSources();
    manager->BeginRandomSources();
    manager->AllocateEmitterSlots();
    manager->ClearIsleAtmospheres();
  }
  // A source `d` units east of the listener.
  int AddSource(float d, const char* day, const char* night, int r1 = 0, int r2 = 0, const char* flags = "") {
    // The position in this list is the environment set: set 0 plays the day name and set 1 the
    // night name.
    const char* names[4] = {day, night, "rain.wav", "-"};
    // Truncation to whole 16-unit cells moves the source a little: d = 50 lands in cell 3753,
    // which is 48 units away, and d = -120 in cell 3742, which is 128 units away.
    const int x = static_cast<int>((kLx + d) / 16.0f);
    return manager->AddEnvironmentSource(names, x, kCell, r1, r2, std::string(flags) == "P" ? 1 : 0, true);
  }
  // The cluster under the listener lists these sources in every cell.
  FakeSoundWorld::Cluster& ListUnderListener(const std::vector<uint16_t>& sources, int32_t isle = 2) {
    // A cluster is 32 cells wide, so this is cluster 117 on both axes, covering cells 3744 to
    // 3775. The listener's cell 3750 lies inside it.
    FakeSoundWorld::Cluster& c = world.AddCluster(kCell / 32, kCell / 32, isle);
    FakeSoundWorld::ListEverywhere(c, sources);
    return c;
  }
  void FinishLoading() {
    manager->LoadOceanSound();
    manager->IndexRandomSoundSources();
    manager->UpdateAtmosphere(true);
  }
  // Keeps the manager's own order, which the tests compare as well: atmosphere, ocean, then the
  // sources from near to far.
  std::vector<std::string> LoopNames() {
    std::vector<std::string> names;
    for (const auto& loop : manager->EnvironmentLoops()) names.push_back(manager->EnvironmentSampleName(loop.sample));
    return names;
  }
  // Returns 0 when no loop has that name, so callers check for 0 before they ask the driver about
  // the handle.
  AudioSample LoopHandle(const std::string& name) {
    for (const auto& loop : manager->EnvironmentLoops()) {
      if (manager->EnvironmentSampleName(loop.sample) == name) return loop.handle;
    }
    return 0;
  }
};

TEST_F(SoundAmbienceTest, RadiiGiveTheVolumeBeforeTheEnvironmentRule) {
  const int index = AddSource(200, "surf_day.wav", "surf_night.wav", 100, 300);
  // The world is told the same index that AddSource returned, and that index is what the clusters
  // list.
  EXPECT_EQ(world.registered, std::vector<int32_t>{index});
  ListUnderListener({static_cast<uint16_t>(index)});
  FinishLoading();
  const EnvSoundSource* source = manager->GetEnvSource(index);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->radius1, 100);
  EXPECT_EQ(source->radius2, 300);
  EXPECT_EQ(manager->GetEnvSourceCount(), 1);
  EXPECT_EQ(manager->GetEnvSource(1), nullptr);
  // The source lies at 3762 x 16 = 60192: 200 units from a listener at 59992.
  manager->UpdateEnvironment(kLx - 8, kLy, 0.0f, 1.0f);
  const AudioSample surf = LoopHandle("surf_day.wav");
  ASSERT_NE(surf, 0u);
  // The listener is halfway between the radii 100 and 300. A straight fall-off alone would give
  // about 63 of 127; the expected 79 is higher, so the radii are not the last step.
  EXPECT_EQ(Driver().SampleVolume(surf), 79);
  EXPECT_EQ(Driver().SamplePan(surf), 127);  // 200 units along +x, looking along +y
  EXPECT_EQ(Driver().SampleLoopCount(surf), 0);
  EXPECT_EQ(Driver().SamplePlaybackRate(surf), 22050);
  // The next update repeats the same listener, so only the volume change can cause the new level.
  // 39.5 is cut to 39.
  manager->SetEnvironmentVolume(50);
  manager->UpdateEnvironment(kLx - 8, kLy, 0.0f, 1.0f);
  EXPECT_EQ(Driver().SampleVolume(surf), 39);  // 79 x 50 / 100
}

TEST_F(SoundAmbienceTest, VolumeScaleAndReference) {
  EXPECT_EQ(manager->EnvironmentVolume(), 100);
  // The scale is a percentage of the reference and leaves the reference alone, so scales do not
  // pile up. Setting a volume replaces both values: after 80, a scale of 50 gives 40, whatever the
  // earlier 25 was.
  manager->SetEnvironmentVolumeScale(25);
  EXPECT_EQ(manager->EnvironmentVolume(), 25);
  EXPECT_EQ(manager->EnvironmentReference(), 100);
  manager->SetEnvironmentVolume(80);
  EXPECT_EQ(manager->EnvironmentVolume(), 80);
  EXPECT_EQ(manager->EnvironmentReference(), 80);
  manager->SetEnvironmentVolumeScale(50);
  EXPECT_EQ(manager->EnvironmentVolume(), 40);
}

// The test writes the level 3 straight into the driver as a marker. If an update skips the loops
// the marker survives; if it levels them again the marker is overwritten.
TEST_F(SoundAmbienceTest, AnUnchangedListenerLeavesTheLoopsAloneAndAnyChangeRelevelsThem) {
  const int index = AddSource(100, "surf_day.wav", "surf_night.wav");
  ListUnderListener({static_cast<uint16_t>(index)});
  FinishLoading();
  manager->UpdateEnvironment(kLx, kLy, 0.0f, 1.0f);
  const AudioSample surf = LoopHandle("surf_day.wav");
  ASSERT_NE(surf, 0u);
  EXPECT_EQ(Driver().SampleVolume(surf), 127);
  struct Move {
    const char* what;
    float x, y, dx, dy, camera;
  };
  // Each row changes just one value from the row before it, so a failure names the value that the
  // listener cache missed.
  const Move moves[] = {
      {"x", kLx + 1, kLy, 0.0f, 1.0f, 20.0f},
      {"y", kLx + 1, kLy + 1, 0.0f, 1.0f, 20.0f},
      {"direction x", kLx + 1, kLy + 1, 0.6f, 0.8f, 20.0f},
      {"direction y", kLx + 1, kLy + 1, 0.6f, -0.8f, 20.0f},
      {"camera height", kLx + 1, kLy + 1, 0.6f, -0.8f, 21.0f},
  };
  Move last{"start", kLx, kLy, 0.0f, 1.0f, 20.0f};
  for (const Move& m : moves) {
    Driver().SetSampleVolume(surf, 3);
    manager->UpdateEnvironment(last.x, last.y, last.dx, last.dy);  // the last frame's listener again
    EXPECT_EQ(Driver().SampleVolume(surf), 3) << m.what;
    // The camera height is read from the world and is not an argument of the update, so it has to
    // be changed here.
    world.cameraHeight = m.camera;
    manager->UpdateEnvironment(m.x, m.y, m.dx, m.dy);
    EXPECT_NE(Driver().SampleVolume(surf), 3) << m.what;
    last = m;
  }
  // A volume change re-levels at the next update even with the listener unchanged.
  Driver().SetSampleVolume(surf, 3);
  // The volume was 100 already; setting even the same value must make the next update level the
  // loops again.
  manager->SetEnvironmentVolume(100);
  manager->UpdateEnvironment(kLx + 1, kLy + 1, 0.6f, -0.8f);
  EXPECT_EQ(Driver().SampleVolume(surf), 127);
}

TEST_F(SoundAmbienceTest, AtmosphereAndOceanLeaveRoomForTheTwoNearestSources) {
  // Added out of order on purpose: the real distances are 288, 48 and 128 units, so the order of
  // adding cannot pass for the order of nearness.
  const int far = AddSource(300, "c.wav", "-");
  const int nearest = AddSource(50, "a.wav", "-");
  const int second = AddSource(-120, "b.wav", "-", 0, 0, "P");
  ListUnderListener({static_cast<uint16_t>(far), static_cast<uint16_t>(nearest), static_cast<uint16_t>(second)}, 99);
  // The sound set for isle 0 is heard here over isle 99, and further down over isle 2 and over no
  // cluster at all.
  manager->SetIsleAtmosphereSound(0, 0, "wind.wav");
  FinishLoading();
  manager->UpdateEnvironment(kLx, kLy, 0.0f, 1.0f);
  // With four loop channels, the atmosphere and the ocean take two and the two nearest sources get
  // the rest; c.wav is left out.
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"wind.wav", "water\\ocean_01.wav", "a.wav", "b.wav"}));
  for (const auto& loop : manager->EnvironmentLoops()) {
    EXPECT_TRUE(device.IsSamplePlaying(loop.handle)) << manager->EnvironmentSampleName(loop.sample);
  }
  EXPECT_EQ(Driver().SamplePan(LoopHandle("wind.wav")), 64);
  EXPECT_EQ(Driver().SampleVolume(LoopHandle("wind.wav")), 127);
  EXPECT_EQ(Driver().SamplePan(LoopHandle("b.wav")), 64);  // no pan
  // Over an isle cluster the ocean is silent and the third source gets its channel.
  world.clusters.begin()->second.isle = 2;
  // The listener moves by one unit because the cache would otherwise hide the changed isle; the
  // same goes for the step to kLy + 2 below.
  manager->UpdateEnvironment(kLx, kLy + 1, 0.0f, 1.0f);
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"wind.wav", "a.wav", "b.wav", "c.wav"}));
  int busy = 0;
  // Counts what really plays in the device. If the ocean loop had only left the list without being
  // released, five samples would be busy.
  for (int i = 0; i < device.PoolCount(); ++i) busy += device.PoolSampleBusy(i) ? 1 : 0;
  EXPECT_EQ(busy, 4);
  // Over no cluster only the atmosphere and the ocean sound.
  world.clusters.clear();
  manager->UpdateEnvironment(kLx, kLy + 2, 0.0f, 1.0f);
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"wind.wav", "water\\ocean_01.wav"}));
}

TEST_F(SoundAmbienceTest, NightUnderClearSkySwapsEveryLoopAndKeepsTheAtmosphere) {
  const int a = AddSource(50, "surf_day.wav", "surf_night.wav");
  const int b = AddSource(80, "a.wav", "b.wav");
  ListUnderListener({static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
  manager->SetIsleAtmosphereSound(0, 0, "wind.wav");
  FinishLoading();
  EXPECT_EQ(manager->EnvironmentSet(), 0);
  manager->UpdateEnvironment(kLx, kLy, 0.0f, 1.0f);
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"wind.wav", "surf_day.wav", "a.wav"}));
  world.day = false;
  manager->UpdateAtmosphere(false);
  EXPECT_EQ(manager->EnvironmentSet(), 1);
  EXPECT_EQ(manager->AtmosphereSet(), 0);
  // The change of set drops every loop at once. The next update then has to start them again
  // although the listener has not moved.
  EXPECT_TRUE(manager->EnvironmentLoops().empty());
  manager->UpdateEnvironment(kLx, kLy, 0.0f, 1.0f);
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"wind.wav", "surf_night.wav", "b.wav"}));
  for (const auto& loop : manager->EnvironmentLoops()) EXPECT_TRUE(device.IsSamplePlaying(loop.handle));
  // Weather picks the sets: rain at night is set 3 with the "Rainy" atmosphere.
  world.weather = 2;
  manager->UpdateAtmosphere(false);
  // The clear night changed only the environment set; rain changes the atmosphere set as well.
  EXPECT_EQ(manager->EnvironmentSet(), 3);
  EXPECT_EQ(manager->AtmosphereSet(), 3);
}

TEST_F(SoundAmbienceTest, AtmosphereNamesAndIsleNumbers) {
  EXPECT_EQ(AtmosphereSetIndex("Sunny"), 0);
  EXPECT_EQ(AtmosphereSetIndex("cloudy"), 1);
  EXPECT_EQ(AtmosphereSetIndex("BeforeRain"), 2);
  EXPECT_EQ(AtmosphereSetIndex("RAINY"), 3);
  EXPECT_EQ(AtmosphereSetIndex("Snowy"), 4);
  // An unknown name falls back to set 0, so the two Foggy calls below fill the same entry that
  // Sunny would.
  EXPECT_EQ(AtmosphereSetIndex("Foggy"), 0);
  manager->SetIsleAtmosphereSound(4, AtmosphereSetIndex("Foggy"), "wind.wav");
  manager->AddIsleAtmosphereRandomSound(4, AtmosphereSetIndex("Foggy"), "gull.wav");
  EXPECT_EQ(manager->EnvironmentSampleName(manager->IsleAtmosphereLoop(4, 0)), "wind.wav");
  EXPECT_EQ(manager->IsleAtmosphereRandoms(4, 0), std::vector<std::string>{"gull.wav"});
  // Isles outside 0..12 are ignored with a log line.
  manager->SetIsleAtmosphereSound(13, 0, "wind.wav");
  manager->AddIsleAtmosphereRandomSound(-1, 0, "gull.wav");
  // The isle is valid here but the set is not, since the names above give only 0 to 4.
  manager->SetIsleAtmosphereSound(2, 5, "wind.wav");
  const std::string text = log.Read("log.log");
  EXPECT_NE(text.find("isle 13"), std::string::npos) << text;
  EXPECT_NE(text.find("isle -1"), std::string::npos) << text;
  EXPECT_NE(text.find("set 5"), std::string::npos) << text;
  manager->ClearIsleAtmospheres();
  EXPECT_EQ(manager->IsleAtmosphereLoop(4, 0), -1);
  EXPECT_TRUE(manager->IsleAtmosphereRandoms(4, 0).empty());
}

TEST_F(SoundAmbienceTest, RandomSourcesStopAtWhatTheRowIndexCanNumber) {
  const char* names[4] = {"gull.wav", "-", "-", "-"};
  // Adds 32767 sources, the largest signed 16-bit number, and expects their indices to run from 0
  // without gaps. The x cells count down from 8191 and start again after 8192 sources.
  for (int i = 0; i < 0x7FFF; ++i) ASSERT_EQ(manager->AddRandomSoundSource(names, 8191 - i % 8192, i % 50, 0), i);
  EXPECT_EQ(manager->AddRandomSoundSource(names, 1, 1, 0), -1);
  EXPECT_EQ(manager->AddRandomSoundSource(names, 1, 1, 0), -1);
  FinishLoading();
  SoundManager::RandomPick pick;
  // The sources accepted before the limit must still be found, even in the last column: source 0
  // lies in cell 8191, one row from this listener.
  EXPECT_TRUE(manager->PickRandomSoundSource(8191 * 16.0f, 16.0f, 0.0f, 1.0f, pick));
  const std::string text = log.Read("log.log");
  // Equal first and last positions mean one occurrence, but they are also equal when the text is
  // absent, which is why the next check is needed.
  EXPECT_EQ(text.find("random sound sources"), text.rfind("random sound sources")) << "logged once";
  EXPECT_NE(text.find("random sound sources"), std::string::npos);
}

// A seed whose first draw does (or does not) pass `mod` <= 10.
uint32_t SeedWhoseFirstDraw(int mod, bool passes) {
  // The search itself uses up the first draw of the seed it returns, so callers must seed again
  // just before the update under test.
  for (uint32_t seed = 1;; ++seed) {
    platform::SRand(seed);
    if ((platform::Rand() % mod <= 10) == passes) return seed;
  }
}

TEST_F(SoundAmbienceTest, RandomSoundsComeAfterTwoPointEightSecondsOnAnElevenInAThousandDraw) {
  const char* names[4] = {"gull.wav", "gull.wav", "-", "-"};
  manager->AddRandomSoundSource(names, kCell + 5, kCell, 0);
  manager->AddRandomSoundSource(names, kCell + 40, kCell, 0);  // outside the 16-cell window
  FinishLoading();
  EXPECT_EQ(manager->RandomSourceCount(), 2);
  const uint32_t pass = SeedWhoseFirstDraw(1000, true);
  const uint32_t fail = SeedWhoseFirstDraw(1000, false);
  int used = -1;
  // A sound is recognised by the manager moving on to another effect channel. The channel that was
  // next before the call is kept in used, because that is the one the sound took.
  auto plays = [&](double t) {
    now = t;
    const int before = manager->NextEffectChannel();
    manager->UpdateRandomSounds(kLx, kLy, 0.0f, 1.0f);
    used = before;
    return manager->NextEffectChannel() != before;
  };
  EXPECT_FALSE(plays(1000.0));  // the clocks start here
  platform::SRand(pass);
  // If this early update did make a draw, it would use up the passing one and the update at 1002.9
  // would probably fail.
  EXPECT_FALSE(plays(1002.7));  // too early: no draw is made
  EXPECT_TRUE(plays(1002.9));   // the passing draw
  const AudioSample s = manager->EffectChannelSample(used);
  // 80 units to the right put the pan 40 above its centre of 64; the 200 units of the radii test
  // reach the end at 127.
  EXPECT_EQ(Driver().SamplePan(s), 104);  // 80 units along +x, looking along +y
  EXPECT_EQ(Driver().SampleVolume(s), 127);
  platform::SRand(pass);
  EXPECT_FALSE(plays(1005.6));  // 2.7 s after the last sound
  platform::SRand(fail);
  // The wait since the last sound is over, so only the draw prevents this one. The failed try
  // starts a short wait of its own: 0.05 s later is too soon, 0.15 s later is enough.
  EXPECT_FALSE(plays(1005.8));  // a draw above 10
  platform::SRand(pass);
  EXPECT_FALSE(plays(1005.85));  // 0.05 s after the last try
  EXPECT_TRUE(plays(1005.95));
  // The pick: the source in the window; far from every source there is none.
  SoundManager::RandomPick pick;
  EXPECT_TRUE(manager->PickRandomSoundSource(kLx, kLy, 0.0f, 1.0f, pick));
  EXPECT_EQ(pick.nameIndex, 0);
  EXPECT_FLOAT_EQ(pick.x, (kCell + 5) * 16.0f);
  // 20000 units are 1250 cells, far outside the window of both sources.
  EXPECT_FALSE(manager->PickRandomSoundSource(kLx + 20000, kLy, 0.0f, 1.0f, pick));
}

TEST_F(SoundAmbienceTest, IsleRandomSoundsComeAfterFourSecondsOnAnElevenInTenThousandDraw) {
  world.AddCluster(kCell / 32, kCell / 32, 3);
  manager->AddIsleAtmosphereRandomSound(3, 0, "bird.wav");
  manager->AddIsleAtmosphereRandomSound(11, 0, "gull.wav");
  FinishLoading();
  const uint32_t pass = SeedWhoseFirstDraw(10000, true);
  // The x position is a parameter so that the last call can leave the cluster.
  auto plays = [&](double t, float x) {
    now = t;
    const int before = manager->NextEffectChannel();
    manager->UpdateIsleRandomSounds(x, kLy);
    return manager->NextEffectChannel() != before;
  };
  EXPECT_FALSE(plays(1000.0, kLx));
  platform::SRand(pass);
  EXPECT_FALSE(plays(1003.9, kLx));
  EXPECT_TRUE(plays(1004.1, kLx));
  // No earlier call played anything, so the first sound took channel 0. It has no place in the
  // world and comes out centred at full volume.
  const AudioSample s = manager->EffectChannelSample(0);
  EXPECT_EQ(Driver().SampleVolume(s), 127);
  EXPECT_EQ(Driver().SamplePan(s), 64);
  // Over no cluster nothing plays, whatever the draw.
  platform::SRand(pass);
  // This is 4.1 s after the last sound and the passing seed is set again, so the missing cluster
  // is the only thing left to stop it.
  EXPECT_FALSE(plays(1008.2, kLx + 20000));
}

}  // namespace
}  // namespace kvz::test
