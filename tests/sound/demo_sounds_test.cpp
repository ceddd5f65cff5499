// The demo folder's sound data plays: every effect, voice, loop and one-shot is a WAV file the
// manager loads, the music tracks open as streams with their lengths, the play list holds the
// two mission tracks, and the demo mission's sounds file reads with the mission grammar.
#include <cstdlib>

#include "base/def_reader.h"
#include "sound/sound_fixture.h"
#include "support/demo_folder.h"

namespace kvz::test {
namespace {

class DemoSoundsTest : public SoundFixture {};

TEST_F(DemoSoundsTest, EverySoundOfTheDemoFolderPlays) {
  ASSERT_EQ(test::MakeDemoFolder(log.dir().path()), 0);
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  Start();
  const char* waves[] = {
      "data\\sounds\\_effects\\m_in.wav",           "data\\sounds\\_effects\\net_message.wav",
      "data\\sounds\\_effects\\mission_accomplished.wav", "data\\sounds\\_effects\\mission_failed.wav",
      "data\\sounds\\voice\\c024.wav",              "data\\sounds\\_environment\\surf.wav",
      "data\\sounds\\_environment\\wind.wav",       "data\\sounds\\_environment\\rain.wav",
      "data\\sounds\\_environment\\birds.wav",      "data\\sounds\\_environment\\crickets.wav",
      "data\\sounds\\_environment\\water\\ocean_01.wav", "data\\sounds\\_random\\gull.wav",
      "data\\sounds\\_random\\bird.wav",            "data\\sounds\\_random\\owl.wav",
  };
  for (const char* path : waves) {
    WaveData wave;
    EXPECT_EQ(manager->LoadWave(path, wave), 1) << path;
    EXPECT_GT(wave.dataBytes, 100u) << path;
  }
  EXPECT_EQ(manager->PlayEffect("m_in", nullptr, nullptr, nullptr), 0);
  for (const char* track : {"main_menu.mp3", "credits.mp3", "music1.mp3", "music2.mp3"}) {
    manager->PlayMusic(track, 0.0f, false);
    EXPECT_NE(manager->MusicStream(), 0u) << track;
    EXPECT_GT(manager->GetMusicLength(), 15.0f) << track;
  }
  manager->ScanMusicFiles();
  EXPECT_EQ(manager->PlayList(), (std::vector<std::string>{"music1.mp3", "music2.mp3"}));

  DefReader reader;
  reader.SetMissionResourceGrammar();
  ASSERT_EQ(reader.Load("data\\scenarios\\demo\\demo\\sounds"), 0) << reader.GetErrorText();
  ASSERT_EQ(reader.Validate(), 0) << reader.GetErrorText();
  ASSERT_EQ(reader.GetBlockCount(), 1);
  EXPECT_EQ(reader.GetBlock(0)->ChildCount(), 8);
}

}  // namespace
}  // namespace kvz::test
