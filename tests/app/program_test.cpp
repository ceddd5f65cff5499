// The whole program as a player starts it: the built game runs offscreen in a fresh game folder,
// gets a signal to end, and must have ended cleanly with its seven logs framed and its settings
// stored; started in a folder without game data it says so and writes nothing there (on a
// desktop, a virtual X display, the text comes before the box closes and a signal ends it while
// the box is open); a damaged archive without loose data and a second game in one folder say so
// and end; with SDL's disk driver its sound goes into a file, where the menu music fades in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "datakit/audio_encoder.h"
#include "datakit/menu_writer.h"
#include "datakit/wav_writer.h"
#include "platform/audio/audio_decoder.h"
#include "platform/sys.h"
#include "support/build_paths.h"
#include "support/demo_folder.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

// Waits for the child to end within `ms` milliseconds (a minute unless given). True with its
// status when it ended.
bool WaitForExit(pid_t pid, int& status, int ms = 60000) {
  for (int i = 0; i <= ms / 10; ++i) {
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

// How a test starts the game: the SDL audio driver (the "disk" driver writes the mix into
// mix.raw in the game folder), an input script, the file in the game folder that takes its
// output, and an X display to show its windows and boxes on (none: offscreen).
struct Launch {
  const char* audio = "dummy";
  std::string script;
  std::string output = "output.txt";
  std::string display;
};

// Starts the built game in a folder with its own settings folder. The child's process id.
pid_t StartGame(const test::TempDir& game, const test::TempDir& config, const Launch& launch) {
  const std::string program = platform::ExecutableFolder() + "/kvz";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(game.path().c_str()) != 0) _exit(126);
    const int out = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const char* audio = launch.audio;
    const std::string& script = launch.script;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    if (launch.display.empty()) {
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
    } else {
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("DISPLAY", launch.display.c_str(), 1);
      // On a desktop SDL's video start connects to D-Bus, whose read buffer is still held when
      // the box's wait is ended by a signal: the leak check of this game leaves out leaks whose
      // stack passes through libdbus. A module's name is safe here alone: D-Bus is loaded at
      // the game's first video start, which comes before any library could have been unloaded
      // from the place it takes (the game has no data: it shows the box and waits); the other
      // programs' leak checks suppress nothing.
      const std::string suppressions = std::string(test::kSourceDir) + "/tests/lsan_desktop_dbus.supp";
      const char* lsan = std::getenv("LSAN_OPTIONS");
      setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":suppressions=" + suppressions).c_str(), 1);
    }
    setenv("SDL_AUDIODRIVER", audio, 1);
    setenv("SDL_DISKAUDIOFILE", "mix.raw", 1);
    // The software GL driver draws on the calling thread and keeps no shader cache: no driver
    // threads are left running when the program ends (LeakSanitizer's check at exit walks
    // every thread's storage, and its tracer has crashed on threads the driver keeps), and no
    // cache is written outside the test's folders.
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    // The game keeps the sanitizers' fast unwinding at each allocation even when this test
    // program runs with full unwinding (scripts/test's second run of a program whose leak check
    // failed): the full unwinder, asked from an allocation made inside libgcc's own unwinder,
    // waits forever on the lock that unwinder already holds, and the game was found stopped so.
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string childOptions = std::string(options ? options : "") + ":fast_unwind_on_malloc=1";
    if (!script.empty()) {
      setenv("KVZ_INPUT_SCRIPT", script.c_str(), 1);
      // In the sanitizer build LeakSanitizer's own tracer crashes in this child at its exit
      // after the menu screens ran (not when started from a shell); the menu's leak checks are
      // the unit tests' and the fuzz targets'. Everything else of the sanitizers stays on.
      childOptions += ":detect_leaks=0";
    }
    setenv("ASAN_OPTIONS", childOptions.c_str(), 1);
    execl(program.c_str(), "kvz", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

pid_t StartGame(const test::TempDir& game, const test::TempDir& config, const char* audio = "dummy",
                const std::string& script = "") {
  Launch launch;
  launch.audio = audio;
  launch.script = script;
  return StartGame(game, config, launch);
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

// Runs the game on the input script in the game folder until the script's "quit" ends it, and
// checks that it ended well.
void RunScriptToItsEnd(const test::TempDir& game, const test::TempDir& config, const std::string& script,
                       int limitMs = 60000) {
  const pid_t pid = StartGame(game, config, "dummy", game.Path(script));
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);
  int status = 0;
  if (!WaitForExit(pid, status, limitMs)) {
    // Ended through its own shutdown, the game writes out the log lines it still holds, so the
    // report shows how far the script got.
    kill(pid, SIGTERM);
    if (WaitForExit(pid, status, 20000)) guard.Ended();
    FAIL() << "the script did not end the game within " << limitMs / 1000 << " s" << Diagnostics(game);
  }
  guard.Ended();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << Diagnostics(game);
  EXPECT_EQ(WEXITSTATUS(status), 0) << Diagnostics(game);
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

// The signal tests' cases are named by their signal.
std::string SignalCaseName(const ::testing::TestParamInfo<int>& info) {
  return info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "Hangup";
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalCaseName);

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
  ASSERT_EQ(test::MakeDemoFolder(game.path()), 0);
  // The program's offscreen window is 640 x 480: menu units scale by 0.625 and 0.46875. The
  // options link of the main page lies at (37..224, 239..267), the sound link of the options
  // page at (226..414, 253..281), the effects slider at (289..476, 253..272).
  game.Write("menu.script",
             "wait 10\n"
             "shot\n"
             "click 0 130 250\n"
             "wait 5\n"
             "click 0 300 265\n"
             "wait 5\n"
             "shot\n"
             "click 0 388 262\n"
             "wait 3\n"
             "key 1\n"
             "wait 3\n"
             "key 1\n"
             "wait 3\n"
             "bogus line\n"
             "quit\n");
  ASSERT_NO_FATAL_FAILURE(RunScriptToItsEnd(game, config, "menu.script"));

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
                           "script: click 0 388 262\n", "script: key 1\n", "script: quit\n",
                           "script: bad line 14 skipped: bogus line\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << Diagnostics(game);
  }
}

// ---------------------------------------------------------------- the demo as a player meets it

// A picture of a demo run and the script steps that lead to it from the previous one.
struct DemoPicture {
  const char* name;
  const char* steps;
};

// Where the menu and the bottom bar put their controls at 640 x 480: the campaign link of the
// main page, the first line of the campaign list and Play; the bar's "next unit" (306..330) and
// headquarters (52..76) buttons on its row at y 450..474. The intro video and the briefing are
// skipped with Esc; Enter calls a tank and Space reports the north isle held, as the event text
// asks once the briefing has ended (the script waits for its log line, as a loaded machine
// draws it in fewer frames).
constexpr const char* kToTheFirstMission =
    "wait 20\nclick 0 130 155\nwait 10\nclick 0 170 235\nwait 5\nclick 0 318 400\nwait 3\n";
constexpr const char* kIsleHeld =
    "until 120000 BriefingPlayer: stopped\nwait 5\nkey 28\nwait 20\nkey 57\nwait 10\n";

// Runs a fresh demo folder with a script that takes each picture after its steps and then ends
// the game; keeps the pictures in test-output for a person to look at, and checks the logs: no
// missing text, no file or texture that did not load, no unit of a spawn wave in the sea.
// Returns the log; the game has `limitMs` to run the script.
std::string PlayTheDemo(const std::vector<DemoPicture>& pictures, int limitMs = 60000) {
  std::string log;
  EXPECT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  const std::string mkdemo = platform::ExecutableFolder() + "/mkdemo";
  EXPECT_EQ(access(mkdemo.c_str(), X_OK), 0) << mkdemo << " is not built";
  test::TempDir game;
  test::TempDir config;
  EXPECT_EQ(test::MakeDemoFolder(game.path()), 0);
  if (::testing::Test::HasFailure()) return log;
  std::string script;
  for (const DemoPicture& p : pictures) script += std::string(p.steps) + "shot\n";
  script += "wait 5\nquit\n";
  game.Write("demo.script", script);
  RunScriptToItsEnd(game, config, "demo.script", limitMs);
  if (::testing::Test::HasFailure()) return log;

  for (size_t i = 0; i < pictures.size(); ++i) {
    char shot[32];
    std::snprintf(shot, sizeof shot, "sshot%04zu.tga", i);
    EXPECT_TRUE(game.Exists(shot)) << shot << Diagnostics(game);
    platform::WriteFileAtomic(test::TestOutputDir() + "/" + pictures[i].name + ".tga", game.Read(shot));
  }
  // Every text the screens asked for was there; every texture and file loaded.
  const std::string texts = game.Read("logs/text.log");
  EXPECT_EQ(texts.find("Missing"), std::string::npos) << texts;
  log = game.Read("logs/log.log");
  // A wait for a log line that never came: what the script did next may have come too early.
  for (const char* failure : {"script: until ran out", "failed to create", "not found", "failed to load",
                              "Syntax error", "Lexical error"}) {
    EXPECT_EQ(log.find(failure), std::string::npos) << failure << Diagnostics(game);
  }
  // No unit of a spawn wave stood in the sea on its way to its spawn point.
  for (size_t at = log.find("Spawn point: unit "); at != std::string::npos; at = log.find("Spawn point: unit ", at + 1)) {
    const size_t next = log.find('\n', log.find('\n', at) + 1);
    EXPECT_EQ(log.substr(at, next - at).find("under sea"), std::string::npos) << log.substr(at, next - at);
  }
  return log;
}

// The demo played as a newcomer plays it, at 640 x 480: the main menu; the campaign page, where a
// click chooses the campaign "Demo" and Play starts it from its first mission with the intro
// video; the briefing; the first view with the bottom bar; a unit chosen with the bar's "next
// unit" button and its panel; and the headquarters' panel with its build menu.
TEST(ProgramTest, TheDemoAsAPlayerMeetsIt) {
  PlayTheDemo({
      {"demo_main_menu", "wait 20\n"},
      {"demo_campaign_page", "click 0 130 155\nwait 10\nclick 0 170 235\nwait 5\n"},
      {"demo_intro_video", "click 0 318 400\n"},
      {"demo_briefing", "wait 10\nkey 1\nwait 5\nsleep 1500\n"},
      {"demo_first_view", kIsleHeld},
      {"demo_unit_panel", "click 0 318 462\nwait 10\n"},
      {"demo_headquarters_build_menu", "click 0 64 462\nwait 10\n"},
  }, 240000);
}

// The campaign played through its briefing and goals: the isle held (Enter, Space), the turn
// ended with Backspace, and ended again once the computer player's turn is over: the first
// mission is won. The script waits on the game's own log lines (the computer's turn takes half a
// minute under the software driver, and much longer on a busy machine or in the sanitizer
// build). A click goes on to the second mission, which reads the units and base the first was
// won with from the won mission's carry-over save.
TEST(ProgramTest, TheDemoCampaignIsWonAndGoesOnWithItsUnits) {
  const std::string toTheFirstView = std::string(kToTheFirstMission) + "key 1\n" + kIsleHeld;
  const std::string log = PlayTheDemo({
      {"demo_isle_held", toTheFirstView.c_str()},
      {"demo_mission_won",
       "key 14\nuntil 300000 Start new turn with alliance 0\nwait 10\nkey 14\n"
       "until 60000 EndMission: the mission is won\nsleep 3000\n"},
      {"demo_second_mission", "click 0 320 240\nuntil 120000 BriefingPlayer: stopped\nwait 20\nsleep 2000\n"},
  }, 480000);
  EXPECT_NE(log.find("LoadEvents: data\\scenarios\\Demo\\demo2\\events"), std::string::npos);
  EXPECT_NE(log.find("LoadObjects: save\\work\\North.p00"), std::string::npos);
}

// ---------------------------------------------------------------- start-up failures

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    if (!platform::ReadWholeFile("/proc/" + name + "/stat", stat)) continue;
    // "pid (command) state ppid ...": the command may hold spaces, so read after its ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return children;
}

// A virtual X display of the test's own (Xvfb), for as long as the object lives: the game's
// message box opens on it as on a desktop.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      // A free display number of its choice, written to the pipe once it takes clients.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Started on a desktop in a folder without game data, the game says why on stderr while its box
// is still open (the text does not wait for OK), and an interrupt, a termination request or a
// closed terminal ends it within seconds, its box with it; the status says the start failed.
class StartUpBoxSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StartUpBoxSignalTest, TheMessageIsOnStderrWhileTheBoxIsOpenAndTheSignalEndsTheProgram) {
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no virtual X display (Xvfb, which scripts/deps installs)";
  test::TempDir game;
  test::TempDir config;
  Launch launch;
  launch.display = display.name();
  const pid_t pid = StartGame(game, config, launch);
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);
  const std::string message = "Fatal Error: No game data in " + game.path() + "\n";
  bool said = false;
  for (int i = 0; i < 3000 && !said; ++i) {
    said = game.Read("output.txt").find(message) != std::string::npos;
    if (!said) platform::SleepMs(10);
  }
  ASSERT_TRUE(said) << Diagnostics(game);
  // The box stays open: the program waits for it in a process of the box's own.
  std::vector<pid_t> box;
  for (int i = 0; i < 500 && box.empty(); ++i) {
    box = ChildrenOf(pid);
    if (box.empty()) platform::SleepMs(10);
  }
  ASSERT_FALSE(box.empty()) << "no box was opened" << Diagnostics(game);
  platform::SleepMs(300);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program did not wait for its box" << Diagnostics(game);

  ASSERT_EQ(kill(pid, GetParam()), 0);
  ASSERT_TRUE(WaitForExit(pid, status, 10000)) << "the signal did not end the program" << Diagnostics(game);
  guard.Ended();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The box's process went with it.
  for (const pid_t p : box) {
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
      gone = kill(p, 0) != 0 && errno == ESRCH;
      if (!gone) platform::SleepMs(10);
    }
    EXPECT_TRUE(gone) << "the box's process " << p << " is left";
  }
  EXPECT_FALSE(game.Exists("logs"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StartUpBoxSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalCaseName);

// A damaged data\system.fs without the loose files the start needs: the message names the
// archive and the missing file, and the status is 1; nothing is written into the folder.
TEST(ProgramTest, ADamagedArchiveWithoutLooseDataIsNamedAndEndsTheStart) {
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  test::TempDir game;
  test::TempDir config;
  game.Write("data/system.fs", "not an archive at all, only some bytes where one should be");
  game.Write("data/texts/menu.eng", "#hello#\r\nHello\r\n");
  const pid_t pid = StartGame(game, config);
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);
  int status = 0;
  ASSERT_TRUE(WaitForExit(pid, status)) << "the game did not end" << Diagnostics(game);
  guard.Ended();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << Diagnostics(game);
  const std::string output = game.Read("output.txt");
  EXPECT_NE(output.find("Fatal Error: The game cannot start in " + game.path() + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("data\\system.fs is refused: it cannot be read or is damaged, and data\\game\\def, which the "
                        "game needs to start, is not in the folder either."),
            std::string::npos)
      << output;
  EXPECT_FALSE(game.Exists("logs"));
  EXPECT_FALSE(game.Exists("save"));
}

// A second game started in the folder where one runs says so and ends with status 1 at once,
// before it touches the logs; the first one runs on, and its logs, closed when it ends, hold
// its whole run from its start to its end.
TEST(ProgramTest, ASecondGameInTheSameFolderSaysSoAndTheFirstOnesLogsStayWhole) {
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  test::TempDir game;
  test::TempDir config;
  WriteGameData(game);
  const pid_t first = StartGame(game, config);
  ASSERT_GE(first, 0);
  ChildGuard firstGuard(first);
  ASSERT_TRUE(WaitForStartUp(game, first, firstGuard)) << "start-up did not finish" << Diagnostics(game);

  Launch second;
  second.output = "second.txt";
  const pid_t other = StartGame(game, config, second);
  ASSERT_GE(other, 0);
  ChildGuard otherGuard(other);
  int status = 0;
  ASSERT_TRUE(WaitForExit(other, status)) << "the second game did not end" << game.Read("second.txt");
  otherGuard.Ended();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(game.Read("second.txt").find("Fatal Error: The game already runs in " + game.path() + "\n"),
            std::string::npos)
      << game.Read("second.txt");

  ASSERT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first game ended" << Diagnostics(game);
  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_TRUE(WaitForExit(first, status)) << "the first game did not end" << Diagnostics(game);
  firstGuard.Ended();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics(game);
  const std::string log = game.Read("logs/log.log");
  const size_t open = log.find("[Open]");
  const size_t starting = log.find("Starting application\n");
  const size_t ending = log.find("Ending application\n");
  const size_t close = log.rfind("[Close]");
  ASSERT_NE(open, std::string::npos) << log;
  ASSERT_NE(starting, std::string::npos) << log;
  ASSERT_NE(ending, std::string::npos) << log;
  ASSERT_NE(close, std::string::npos) << log;
  EXPECT_LT(open, starting);
  EXPECT_LT(starting, ending);
  EXPECT_LT(ending, close);
  EXPECT_EQ(log.find("[Open]", open + 1), std::string::npos) << "the logs were opened twice\n" << log;
}

}  // namespace
}  // namespace kvz
