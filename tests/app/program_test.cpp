// The whole program as a player starts it: the built game runs offscreen in a fresh game folder,
// gets a signal to end, and must have ended cleanly with its seven logs framed and its settings
// stored; started in a folder without game data it says so and writes nothing there; with SDL's
// disk driver its sound goes into a file, where the menu music fades in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datakit/audio_encoder.h"
#include "datakit/menu_writer.h"
#include "datakit/wav_writer.h"
#include "platform/audio/audio_decoder.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

// Waits for the child to end, at most about a minute. True with its status when it ended.
bool WaitForExit(pid_t pid, int& status) {
  for (int i = 0; i < 6000; ++i) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0) return false;
    platform::SleepMs(10);
  }
  return false;
}

// Ends the child when a check fails before it has ended by itself.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  void Ended() { pid_ = -1; }

 private:
  pid_t pid_;
};

// What the game printed and logged, for the message of a failed check.
std::string Diagnostics(const test::TempDir& game) {
  std::string out = "\n--- output of the game:\n" + game.Read("output.txt");
  std::string log = game.Read("logs/log.log");
  if (log.size() > 4000) log = log.substr(log.size() - 4000);
  return out + "\n--- logs/log.log (end):\n" + log;
}

// Starts the built game in a folder, its output into output.txt there, with its own settings
// folder, the SDL audio driver `audio` (the "disk" driver writes the mix into mix.raw in the
// game folder) and, when given, an input script. The child's process id.
pid_t StartGame(const test::TempDir& game, const test::TempDir& config, const char* audio = "dummy",
                const std::string& script = "") {
  const std::string program = platform::ExecutableFolder() + "/kvz";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(game.path().c_str()) != 0) _exit(126);
    const int out = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", audio, 1);
    setenv("SDL_DISKAUDIOFILE", "mix.raw", 1);
    // The software GL driver draws on the calling thread and keeps no shader cache: no driver
    // threads are left running when the program ends (LeakSanitizer's check at exit walks
    // every thread's storage, and its tracer has crashed on threads the driver keeps), and no
    // cache is written outside the test's folders.
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if (!script.empty()) {
      setenv("KVZ_INPUT_SCRIPT", script.c_str(), 1);
      // In the sanitizer build LeakSanitizer's own tracer crashes in this child at its exit
      // after the menu screens ran (not when started from a shell); the menu's leak checks are
      // the unit tests' and the fuzz targets'. Everything else of the sanitizers stays on.
      const char* options = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
    }
    execl(program.c_str(), "kvz", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool GameIsBuilt() { return access((platform::ExecutableFolder() + "/kvz").c_str(), X_OK) == 0; }

// The smallest game folder the program starts and stays in: without a main page in the menu
// file the program would go straight into its exit slide show.
void WriteGameData(const test::TempDir& game) {
  game.Write("data/game/GameConstants.def", "# test constants\n");
  game.Write("data/texts/menu.eng", "#hello#\r\nHello\r\n");
  datakit::MenuEntry main("menu", "main_menu");
  main.Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024);
  game.Write("data/game/def", datakit::MenuFileText({main}));
}

// Waits until start-up is at its end: its last folder exists (the logs are buffered until
// closed). False when the game ended (the guard then has nothing left to end) or did not get
// there in about a minute.
bool WaitForStartUp(const test::TempDir& game, pid_t pid, ChildGuard& guard) {
  for (int i = 0; i < 6000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      guard.Ended();
      return false;
    }
    if (game.Exists("save/save0010")) return true;
    platform::SleepMs(10);
  }
  return false;
}

// An interrupt (Ctrl+C), a termination request and a closed terminal all end the game through
// its shutdown sequence.
class ProgramSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramSignalTest, RunsOffscreenAndEndsCleanlyOnTheSignal) {
  const int signal = GetParam();
  // The game is built beside this test program.
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  test::TempDir game;
  test::TempDir config;
  WriteGameData(game);

  pid_t pid = StartGame(game, config);
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);
  ASSERT_TRUE(WaitForStartUp(game, pid, guard)) << "start-up did not finish" << Diagnostics(game);
  platform::SleepMs(300);  // let the main loop run its ticks
  ASSERT_EQ(kill(pid, signal), 0);
  int status = 0;
  ASSERT_TRUE(WaitForExit(pid, status)) << "the game did not end after the interrupt" << Diagnostics(game);
  guard.Ended();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << Diagnostics(game);
  EXPECT_EQ(WEXITSTATUS(status), 0) << Diagnostics(game);

  for (const char* name : {"fatal.log", "log.log", "eai.log", "tai.log", "net.log", "text.log", "heap.log"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(game.Exists(std::string("logs/") + name));
    const std::string text = game.Read(std::string("logs/") + name);
    const size_t open = text.find("[Open]");
    const size_t close = text.rfind("[Close]");
    ASSERT_NE(open, std::string::npos) << Diagnostics(game);
    ASSERT_NE(close, std::string::npos) << Diagnostics(game);
    EXPECT_LT(open, close);
    if (std::string(name) == "log.log") {
      const size_t ending = text.find("Ending application\n");
      ASSERT_NE(ending, std::string::npos);
      EXPECT_LT(ending, close);
      EXPECT_LT(text.find("Starting application\n"), ending);
    }
  }
  // The display settings the game chose are stored for the next start.
  std::string settings;
  ASSERT_TRUE(platform::ReadWholeFile(config.Path("korvane/user.settings"), settings));
  EXPECT_NE(settings.find("DirectDrawDevice"), std::string::npos);
  EXPECT_NE(settings.find("640x480"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT    ? "Interrupt"
                                              : info.param == SIGTERM ? "Terminate"
                                                                      : "Hangup");
                         });

TEST(ProgramTest, AFolderWithoutGameDataIsNamedAndLeftAsItWas) {
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  test::TempDir game;
  test::TempDir config;
  pid_t pid = StartGame(game, config);
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);
  int status = 0;
  ASSERT_TRUE(WaitForExit(pid, status)) << "the game did not end" << Diagnostics(game);
  guard.Ended();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  const std::string output = game.Read("output.txt");
  // Without a display the message goes to stderr.
  EXPECT_NE(output.find("Fatal Error: No game data in " + game.path() + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("-SetDir"), std::string::npos) << output;
  EXPECT_FALSE(game.Exists("logs"));
  EXPECT_FALSE(game.Exists("save"));
}

// The root mean square of the mixed samples of frames [from, to) of 16-bit stereo.
double Rms(const std::vector<int16_t>& mix, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = 2 * from; i < 2 * to && i < mix.size(); ++i) sum += static_cast<double>(mix[i]) * mix[i];
  return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

std::vector<int16_t> ReadMix(const test::TempDir& game) {
  const std::string raw = game.Read("mix.raw");
  std::vector<int16_t> mix(raw.size() / 2);
  std::memcpy(mix.data(), raw.data(), mix.size() * 2);
  return mix;
}

// Headless with SDL's "disk" driver the mix goes into a file at the pace of the sound card it
// stands for. Start-up plays the menu music with a 4 s fade-in: the music is the only sound, so
// its first sounding frame starts the fade, and from 4 s on it plays at the music volume, 70 %
// when none was saved, which the stream takes as 88 of 127.
TEST(ProgramTest, TheMenuMusicFadesInIntoTheDiskDriversFile) {
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  test::TempDir game;
  test::TempDir config;
  WriteGameData(game);
  constexpr size_t kRate = 22050;  // the output's rate at the default sound quality
  constexpr double kAmplitude = 12000.0;
  std::string mp3;
  ASSERT_TRUE(datakit::EncodeAudioFile(datakit::AudioFileKind::kMp3,
                                       datakit::SineWave(10 * kRate, 2, kRate, 441.0, kAmplitude), 2, kRate, 128000, mp3));
  game.Write("data/music/main_menu.mp3", mp3);

  pid_t pid = StartGame(game, config, "disk");
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);
  ASSERT_TRUE(WaitForStartUp(game, pid, guard)) << "start-up did not finish" << Diagnostics(game);
  size_t first = 0;
  bool sounding = false;
  for (int i = 0; i < 1200; ++i) {
    const std::vector<int16_t> mix = ReadMix(game);
    for (size_t k = 2 * first; k < mix.size() && !sounding; ++k) {
      sounding = mix[k] != 0;
      first = k / 2;
    }
    if (sounding && mix.size() / 2 >= first + 5 * kRate) break;
    platform::SleepMs(50);
  }
  ASSERT_TRUE(sounding) << "no music in the mix" << Diagnostics(game);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(WaitForExit(pid, status)) << "the game did not end" << Diagnostics(game);
  guard.Ended();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics(game);

  const std::vector<int16_t> mix = ReadMix(game);
  ASSERT_GE(mix.size() / 2, first + 5 * kRate) << "the mix stops early";
  // The track's own level as the decoder gives it (the encoder moves it a little).
  std::vector<int16_t> track;
  int32_t rate = 0;
  int32_t channels = 0;
  ASSERT_TRUE(platform::DecodeAudioFile(std::vector<uint8_t>(mp3.begin(), mp3.end()), track, rate, channels, 20 * kRate));
  ASSERT_EQ(rate, static_cast<int32_t>(kRate));
  ASSERT_EQ(channels, 2);
  const double full = Rms(track, kRate, 2 * kRate) * 88.0 / 127.0;
  const double start = Rms(mix, first, first + kRate / 4);
  const double middle = Rms(mix, first + 2 * kRate - kRate / 8, first + 2 * kRate + kRate / 8);
  const double end = Rms(mix, first + 9 * kRate / 2, first + 5 * kRate);
  std::string levels = "\nlevels of half seconds from the first sounding frame:";
  for (size_t t = 0; t + kRate / 2 <= mix.size() / 2 - first; t += kRate / 2) {
    levels += " " + std::to_string(static_cast<int>(Rms(mix, first + t, first + t + kRate / 2)));
  }
  SCOPED_TRACE(levels);
  EXPECT_NEAR(end, full, 0.05 * full);
  EXPECT_LT(start, 0.25 * full);
  EXPECT_GT(middle, start);
  EXPECT_LT(middle, 0.9 * end);
}

// The demo folder driven by a script: the main menu, the options, the sound page, a click on
// the effects slider, Esc twice and the window's close. The slider's file keeps the new value,
// the two screenshots differ, and the log has every command.
TEST(ProgramTest, AScriptDrivesTheDemoMenu) {
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  const std::string mkdemo = platform::ExecutableFolder() + "/mkdemo";
  ASSERT_EQ(access(mkdemo.c_str(), X_OK), 0) << mkdemo << " is not built";
  test::TempDir game;
  test::TempDir config;
  ASSERT_EQ(std::system((mkdemo + " " + game.path() + " > /dev/null").c_str()), 0);
  // The program's offscreen window is 640 x 480: menu units scale by 0.625 and 0.46875. The
  // options link of the main page lies at (37..224, 239..267), the sound link of the options
  // page at (225..412, 139..167), the effects slider at (288..475, 139..157).
  game.Write("menu.script",
             "wait 10\n"
             "shot\n"
             "click 0 130 250\n"
             "wait 5\n"
             "click 0 300 150\n"
             "wait 5\n"
             "shot\n"
             "click 0 388 148\n"
             "wait 3\n"
             "key 1\n"
             "wait 3\n"
             "key 1\n"
             "wait 3\n"
             "bogus line\n"
             "quit\n");
  pid_t pid = StartGame(game, config, "dummy", game.Path("menu.script"));
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);
  int status = 0;
  ASSERT_TRUE(WaitForExit(pid, status)) << "the script did not end the game" << Diagnostics(game);
  guard.Ended();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << Diagnostics(game);
  EXPECT_EQ(WEXITSTATUS(status), 0) << Diagnostics(game);

  // A click at 100 of the slider's 187 pixels: 100 * (100 - 23.375) / 140.25 = 54.6, step 5.
  EXPECT_EQ(game.Read("save/config/sound_fx"), "50") << Diagnostics(game);
  EXPECT_EQ(game.Read("save/config/music_volume"), "70");
  ASSERT_TRUE(game.Exists("sshot0000.tga")) << Diagnostics(game);
  ASSERT_TRUE(game.Exists("sshot0001.tga")) << Diagnostics(game);
  const std::string mainPage = game.Read("sshot0000.tga");
  const std::string soundPage = game.Read("sshot0001.tga");
  EXPECT_EQ(mainPage.size(), soundPage.size());
  EXPECT_NE(mainPage, soundPage);
  for (const auto& [from, to] : {std::pair{"sshot0000.tga", "program_main_menu.tga"},
                                 std::pair{"sshot0001.tga", "program_sound_options.tga"}}) {
    platform::WriteFileAtomic(test::TestOutputDir() + "/" + to, game.Read(from));
  }
  const std::string log = game.Read("logs/log.log");
  for (const char* line : {"script: wait 10\n", "script: shot\n", "script: click 0 130 250\n",
                           "script: click 0 388 148\n", "script: key 1\n", "script: quit\n",
                           "script: bad line 14 skipped: bogus line\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << Diagnostics(game);
  }
}

}  // namespace
}  // namespace kvz
