// The command line as a table of argument lists: options with '-' or '/', "setup", "SetDir",
// the lobby options P and IP with their parameters, and the line for anything else.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/app_test_services.h"
#include "net/game_server.h"
#include "net/net_services.h"

namespace kvz {
namespace {

using test::AppTest;
using test::Calls;

struct CommandLineCase {
  std::vector<std::string> arguments;
  bool setup;
  std::string option;  // current option afterwards
  int accepted;
  std::vector<std::string> lobbyCalls;
  std::vector<std::string> logLines;
};

TEST_F(AppTest, TheCommandLineTable) {
  Game().Write("lobby.txt", "LocalPlayerNickname=someone\nCombatMode=Hard\nno separator\n");
  const std::vector<CommandLineCase> cases = {
      {{}, false, "", 0, {}, {}},
      {{"-setup"}, true, "", 0, {}, {}},
      {{"/SeTuP"}, true, "", 0, {}, {}},
      {{"-p", "lobby.txt"}, false, "P", 1, {"LoadParameterFile lobby.txt"}, {}},
      {{"/P", "lobby.txt", "missing.txt"}, false, "P", 1,
       {"LoadParameterFile lobby.txt", "LoadParameterFile missing.txt"}, {}},
      {{"-p", "-setup", "lobby.txt"}, true, "P", 1, {"LoadParameterFile lobby.txt"}, {}},
      {{"-ip", "10.1.2.3:6002"}, false, "IP", 1, {"ParseAddress 10.1.2.3:6002"}, {}},
      {{"-IP", "10.1.2.300:6002", "host"}, false, "IP", 0,
       {"ParseAddress 10.1.2.300:6002", "ParseAddress host"}, {}},
      {{"-xy", "z"}, false, "XY", 0, {}, {"Unknown command line flag -XY"}},
      {{"-abcd"}, false, "ABCD", 0, {}, {}},
      {{"-p", "-abcde", "lobby.txt"}, false, "", 0, {}, {"Unknown command line flag -"}},
      {{"plain", "two"}, false, "", 0, {}, {"Unknown command line flag -", "Unknown command line flag -"}},
      {{"-", "x"}, false, "", 0, {}, {"Unknown command line flag -"}},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.front() + " ...");
    LogManager().OpenGameLogs();
    Calls().clear();
    CGameCommandLineInfo info;
    ParseCommandLine(info, c.arguments);
    EXPECT_EQ(info.setupFlag, c.setup);
    EXPECT_EQ(info.currentOption, c.option);
    EXPECT_EQ(info.acceptedCount, c.accepted);
    EXPECT_EQ(Calls(), c.lobbyCalls);
    EXPECT_EQ(LogLines("log.log"), c.logLines);
    platform::DeleteFile("logs\\log.log");
  }
  // The lobby's parameters as the file gives them, in the game server's lobby link, which
  // opened: the lobby start is pending.
  LobbyLink& lobby = GetGameServer().Lobby();
  EXPECT_EQ(lobby.Nickname(), "someone");
  EXPECT_EQ(lobby.Settings().combatMode, 2);
  EXPECT_EQ(lobby.ServerAddress().ip, 0x0A010203u);
  EXPECT_EQ(lobby.ServerAddress().port, 6002);
  EXPECT_TRUE(lobby.Active());
  EXPECT_TRUE(lobby.StartPending());
  EXPECT_EQ(LobbyStartFlag(), 1);
  lobby.Close();
  lobby.SetStartPending(false);
  LobbyStartFlag() = 0;
  NetworkGameFlag() = 0;
}

TEST_F(AppTest, SetDirMovesToTheProgramsFolderAndLeavesNoOption) {
  CGameCommandLineInfo info;
  info.currentOption = "P";
  ParseCommandLine(info, {"-SETDIR"});
  EXPECT_EQ(info.currentOption, "");
  EXPECT_EQ(platform::WorkingDirectory(), platform::ExecutableFolder());
  // A plain argument after it has no option: the log line goes nowhere before the logs open.
  ParseCommandLine(info, {"x"});
  EXPECT_EQ(info.acceptedCount, 0);
}

TEST_F(AppTest, LinesOfTheCommandLineAreDroppedBeforeTheLogsOpen) {
  ASSERT_TRUE(App().InitInstance({"-zz", "value", "-p", "nothing.txt"}));
  for (const std::string& line : LogLines("log.log")) {
    EXPECT_EQ(line.find("Unknown command line flag"), std::string::npos);
    EXPECT_EQ(line.find("Initializing file system"), std::string::npos);
  }
  EXPECT_EQ(LogLines("log.log").front(), "Starting application");
}

}  // namespace
}  // namespace kvz
