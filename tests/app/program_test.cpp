// The whole program as a player starts it: the built game runs offscreen in a fresh game folder,
// gets a signal to end, and must have ended cleanly with its seven logs framed and its settings
// stored; started in a folder without game data it says so and writes nothing there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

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
// folder and, when given, an input script. The child's process id.
pid_t StartGame(const test::TempDir& game, const test::TempDir& config, const std::string& script = "") {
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
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!script.empty()) setenv("KVZ_INPUT_SCRIPT", script.c_str(), 1);
    execl(program.c_str(), "kvz", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool GameIsBuilt() { return access((platform::ExecutableFolder() + "/kvz").c_str(), X_OK) == 0; }

// An interrupt (Ctrl+C), a termination request and a closed terminal all end the game through
// its shutdown sequence.
class ProgramSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramSignalTest, RunsOffscreenAndEndsCleanlyOnTheSignal) {
  const int signal = GetParam();
  // The game is built beside this test program.
  ASSERT_TRUE(GameIsBuilt()) << platform::ExecutableFolder() << "/kvz is not built";
  test::TempDir game;
  test::TempDir config;
  game.Write("data/game/GameConstants.def", "# test constants\n");
  game.Write("data/texts/menu.eng", "#hello#\r\nHello\r\n");

  pid_t pid = StartGame(game, config);
  ASSERT_GE(pid, 0);
  ChildGuard guard(pid);

  // Start-up is at its end when its last folder exists (the logs are buffered until closed).
  bool started = false;
  for (int i = 0; i < 6000 && !started; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      guard.Ended();
      FAIL() << "the game ended during start-up, status " << status << Diagnostics(game);
    }
    started = game.Exists("save/save0010");
    if (!started) platform::SleepMs(10);
  }
  ASSERT_TRUE(started) << "start-up did not finish" << Diagnostics(game);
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
  // options link of the main page lies at (226..413, 239..267), the sound link of the options
  // page at (225..412, 139..167), the effects slider at (288..475, 139..157).
  game.Write("menu.script",
             "wait 10\n"
             "shot\n"
             "click 0 300 250\n"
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
  pid_t pid = StartGame(game, config, game.Path("menu.script"));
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
  for (const char* line : {"script: wait 10\n", "script: shot\n", "script: click 0 300 250\n",
                           "script: click 0 388 148\n", "script: key 1\n", "script: quit\n",
                           "script: bad line 14 skipped: bogus line\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << Diagnostics(game);
  }
}

}  // namespace
}  // namespace kvz
