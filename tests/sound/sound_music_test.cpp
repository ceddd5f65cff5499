// Music on the fake clock with manual timer steps: the random play list with its fades and
// pauses, ducking, fade-outs, volumes, tracks inside the archive, and the timer racing the main
// thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "datakit/archive_writer.h"
#include "sound/sound_fixture.h"

namespace kvz::test {
namespace {

constexpr double kStep = 0.125;  // exact in binary, so the fades land where they should

class SoundMusicTest : public SoundFixture {
 protected:
  // A track of `seconds` seconds (8000 Hz, 8-bit mono WAV; found by content whatever its name).
  void WriteTrack(const std::string& name, int seconds) {
    datakit::WavSpec spec;
    spec.encoding = datakit::WavEncoding::kPcm8;
    spec.rate = 8000;
    log.dir().Write("data\\music\\" + name,
                    datakit::MakeWav(spec, datakit::SineWave(8000u * static_cast<uint32_t>(seconds), 1, 8000, 220.0, 9000.0)));
  }
  void Step() {
    now += kStep;
    platform::StepAudioTimers();
  }
  // The stream volume as the layer holds it, back in percent steps (percent x 127 / 100).
  int32_t StreamVolume() { return Driver().StreamVolume(manager->MusicStream()); }
  static int32_t Scaled(int percent) { return percent * 127 / 100; }
};

TEST_F(SoundMusicTest, ARandomTrackFadesInPlaysFadesOutPausesAndGivesWayToAnother) {
  WriteTrack("music1.mp3", 60);
  WriteTrack("music2.mp3", 60);
  log.dir().Write("data\\music\\main_menu.mp3", "not music*");
  Start();
  manager->ScanMusicFiles();
  EXPECT_EQ(manager->PlayList().size(), 2u);
  manager->SetMusicVolume(80);
  const double t0 = now;
  manager->PlayRandomMusic();
  const int first = manager->LastTrack();
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicFadingIn);
  EXPECT_EQ(StreamVolume(), 0);
  EXPECT_FLOAT_EQ(manager->GetMusicLength(), 60.0f);
  double closedAt = -1;
  double nextAt = -1;
  double fadeOutAt = -1;
  while (now - t0 < 130 && nextAt < 0) {
    Step();
    const double t = now - t0;
    const int state = manager->MusicState();
    if (t <= 4.0) {
      ASSERT_EQ(state, SoundManager::kMusicFadingIn) << t;
      ASSERT_EQ(StreamVolume(), Scaled(static_cast<int>(80 * t / 4))) << t;
    } else if (t < 56.0) {
      ASSERT_EQ(state, SoundManager::kMusicPlaying) << t;
      ASSERT_EQ(StreamVolume(), Scaled(80)) << t;
    } else if (state == SoundManager::kMusicPausing && manager->MusicStream() != 0) {
      if (fadeOutAt < 0) fadeOutAt = t;
      ASSERT_EQ(StreamVolume(), Scaled(80 - static_cast<int>(80 * (t - fadeOutAt) / 4))) << t;
    } else if (state == SoundManager::kMusicPausing) {
      if (closedAt < 0) closedAt = t;
    } else if (state == SoundManager::kMusicFadingIn) {
      nextAt = t;
    }
  }
  EXPECT_EQ(fadeOutAt, 56.0);
  EXPECT_EQ(closedAt, 60.125);  // the first update after the 4 s fade
  ASSERT_GT(nextAt, 0) << "no second track";
  EXPECT_GE(nextAt - closedAt, 18.0 - kStep);
  EXPECT_LE(nextAt - closedAt, 61.0 + kStep);
  EXPECT_NE(manager->LastTrack(), first);
  EXPECT_EQ(StreamVolume(), 0);
  EXPECT_NE(manager->MusicStream(), 0u);
}

TEST_F(SoundMusicTest, DuckingHoldsAtFourPercentAndEndsPastOne) {
  WriteTrack("music1.mp3", 30);
  Start();
  manager->SetMusicVolume(100);
  manager->PlayMusic("music1.mp3", 0.0f, true);
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicPlaying);
  Step();
  manager->SetDucking(true);
  for (int i = 0; i < 31; ++i) Step();
  EXPECT_GT(manager->DuckingFactor(), 0.04f);
  Step();  // 4 s of ducking
  EXPECT_NEAR(manager->DuckingFactor(), 0.04f, 1e-5f);
  for (int i = 0; i < 80; ++i) Step();
  EXPECT_NEAR(manager->DuckingFactor(), 0.04f, 1e-6f);
  EXPECT_TRUE(manager->DuckingActive());
  EXPECT_EQ(StreamVolume(), Scaled(static_cast<int>(100 * manager->DuckingFactor())));
  // A track started without a fade while ducked starts ducked.
  manager->PlayMusic("music1.mp3", 0.0f, true);
  EXPECT_EQ(StreamVolume(), Scaled(static_cast<int>(100 * manager->DuckingFactor())));
  manager->SetDucking(false);
  float before = manager->DuckingFactor();
  int steps = 0;
  while (manager->DuckingActive() && steps < 100) {
    before = manager->DuckingFactor();
    Step();
    ++steps;
  }
  EXPECT_FALSE(manager->DuckingActive());
  EXPECT_EQ(manager->DuckingFactor(), 1.0f);
  EXPECT_LE(before, 1.0f);
  EXPECT_GT(before + 0.24f * kStep, 1.0f);
  EXPECT_GE(steps, 32);
  EXPECT_LE(steps, 33);
}

TEST_F(SoundMusicTest, FadeOutsVolumesAndAnEmptyFolder) {
  WriteTrack("music1.mp3", 10);
  Start();
  manager->SetMusicVolume(60);
  // Without a fade the track starts at the music volume.
  manager->PlayMusic("music1.mp3", 0.0f, false);
  EXPECT_EQ(StreamVolume(), Scaled(60));
  manager->FadeOutMusic(0.0f);
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicStopped);
  EXPECT_EQ(manager->MusicStream(), 0u);
  EXPECT_EQ(manager->GetMusicLength(), 0.0f);
  manager->PlayMusic("music1.mp3", 0.0f, true);
  manager->FadeOutMusic(2.0f);
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicFadingOut);
  for (int i = 0; i < 8; ++i) Step();
  EXPECT_EQ(StreamVolume(), Scaled(30));
  for (int i = 0; i < 9; ++i) Step();
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicStopped);
  EXPECT_EQ(manager->MusicStream(), 0u);
  manager->FadeOutMusic(2.0f);  // nothing without a stream
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicStopped);
  // A missing track leaves the music stopped; so does random music from an empty folder.
  manager->PlayMusic("missing.mp3", 4.0f, false);
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicStopped);
  manager->ScanMusicFiles();
  EXPECT_EQ(manager->PlayList().size(), 1u);
  std::remove(log.dir().Path("data/music/music1.mp3").c_str());
  manager->ScanMusicFiles();
  EXPECT_TRUE(manager->PlayList().empty());
  manager->PlayRandomMusic();
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicStopped);
  EXPECT_EQ(manager->MusicStream(), 0u);
  // The stream volume is the percent x 127 / 100.
  WriteTrack("music1.mp3", 2);
  manager->PlayMusic("music1.mp3", 0.0f, true);
  device.SetStreamVolume(manager->MusicStream(), 70);
  EXPECT_EQ(StreamVolume(), 88);
  manager->SetMusicVolume(100);
  EXPECT_EQ(StreamVolume(), 127);
}

TEST_F(SoundMusicTest, TracksInsideTheArchivePlay) {
  datakit::WavSpec spec;
  spec.rate = 8000;
  datakit::ArchiveWriter archive;
  archive.AddFile("data\\music\\music7.mp3", datakit::MakeWav(spec, datakit::SineWave(16000, 1, 8000, 300.0, 5000.0)));
  ASSERT_TRUE(platform::CreateDirectories(log.dir().Path("data")));
  ASSERT_TRUE(archive.Write(log.dir().Path("data/system.fs")));
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  Start();
  manager->ScanMusicFiles();
  EXPECT_EQ(manager->PlayList(), std::vector<std::string>{"music7.mp3"});
  manager->PlayRandomMusic();
  EXPECT_NE(manager->MusicStream(), 0u);
  EXPECT_FLOAT_EQ(manager->GetMusicLength(), 2.0f);
}

TEST_F(SoundMusicTest, NothingPlaysBeforeInit) {
  WriteTrack("music1.mp3", 2);
  manager->ScanMusicFiles();
  manager->PlayRandomMusic();
  manager->PlayMusic("music1.mp3", 4.0f, true);
  EXPECT_EQ(manager->MusicState(), SoundManager::kMusicStopped);
  EXPECT_EQ(manager->MusicStream(), 0u);
}

TEST_F(SoundMusicTest, PlayMusicRacesTimerStepsOnAnotherThread) {
  WriteTrack("music1.mp3", 5);
  WriteTrack("music2.mp3", 6);
  Start();
  std::atomic<double> clock{now};
  manager->SetClock([&clock] { return clock.load(); });
  manager->ScanMusicFiles();
  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done) {
      clock = clock + 0.5;  // only this thread moves the clock
      platform::StepAudioTimers();
    }
  });
  for (int i = 0; i < 300; ++i) {
    switch (i % 6) {
      case 0: manager->PlayMusic("music1.mp3", 1.0f, false); break;
      case 1: manager->PlayRandomMusic(); break;
      case 2: manager->SetDucking(i % 12 == 2); break;
      case 3: manager->SetMusicVolume(i % 100); break;
      case 4: manager->FadeOutMusic(i % 4 == 0 ? 0.0f : 1.0f); break;
      default: manager->GetMusicLength(); break;
    }
    std::vector<int16_t> mix(2 * 256);
    Driver().Render(mix.data(), 256);
  }
  done = true;
  timer.join();
  manager.reset();  // the timer is released before the stream closes
}

// With a sound card (SDL's dummy driver) the mix is made on the card's own thread while the main
// thread starts, levels and stops effects and music and another thread runs the music timer;
// under ThreadSanitizer any use of a voice or stream outside the driver's lock shows.
TEST_F(SoundMusicTest, TheCardsThreadMixesWhileEffectsAndMusicChange) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless unless a driver was chosen
  platform::SetAudioOutputMode(platform::AudioOutputMode::kDevice);
  WriteTrack("music1.mp3", 3);
  WriteWave("data\\sounds\\_effects\\shot.wav", 2000);
  Start();
  Driver().KeepMix(true);
  std::atomic<double> clock{now};
  manager->SetClock([&clock] { return clock.load(); });
  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done) {
      clock = clock + 0.1;
      platform::StepAudioTimers();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const uint64_t rendered = Driver().RenderedFrames();
  for (int i = 0; i < 400 && Driver().RenderedFrames() < rendered + 22050; ++i) {
    SoundPosition at{1000.0f + i, 1000.0f, 1000.0f, 1000.0f, 0.0f, 1.0f, 0};
    manager->PlayEffect("shot.wav", nullptr, nullptr, &at);
    manager->UpdatePositionalEffects(1000.0f, 1000.0f + i, 0.0f, 1.0f);
    if (i % 7 == 0) manager->StopAllEffects();
    if (i % 50 == 0) manager->PlayMusic("music1.mp3", 0.5f, i % 100 == 0);
    if (i % 50 == 25) manager->FadeOutMusic(0.3f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  done = true;
  timer.join();
  EXPECT_GE(Driver().RenderedFrames(), rendered + 22050) << "the card's thread mixed a second";
  const std::vector<int16_t> mix = Driver().TakeMix();
  EXPECT_TRUE(std::any_of(mix.begin(), mix.end(), [](int16_t v) { return v != 0; })) << "something sounded";
  manager.reset();
  device.Close();  // the card's thread ends before the output goes
}

}  // namespace
}  // namespace kvz::test
