// Scripted input: each command becomes the SDL events a device would send, one step a tick,
// with its "script:" line in log.log; bad lines are logged and skipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_script.h"
#include "base/log_manager.h"
#include "platform/sys.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

class InputScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  // The events of one tick, as short texts.
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      switch (e.type) {
        case SDL_MOUSEMOTION:
          out.push_back("move " + std::to_string(e.motion.x) + " " + std::to_string(e.motion.y));
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          out.push_back(std::string(e.type == SDL_MOUSEBUTTONDOWN ? "down " : "up ") + std::to_string(e.button.button) +
                        " x" + std::to_string(e.button.clicks) + " @" + std::to_string(e.button.x) + "," +
                        std::to_string(e.button.y));
          break;
        case SDL_MOUSEWHEEL:
          out.push_back("wheel " + std::to_string(e.wheel.preciseY));
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          out.push_back(std::string(e.type == SDL_KEYDOWN ? "keydown " : "keyup ") +
                        std::to_string(e.key.keysym.scancode));
          break;
        case SDL_TEXTINPUT:
          out.push_back(std::string("text ") + e.text.text);
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.push_back("close");
          break;
        default:
          break;
      }
    }
    return out;
  }
  std::vector<std::vector<std::string>> RunTicks(InputScript& script, int ticks) {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < ticks; ++i) {
      script.BeforeTick();
      script.AfterTick();
      out.push_back(Events());
    }
    return out;
  }
};

TEST_F(InputScriptTest, CommandsBecomeEventsOneStepATick) {
  test::LogCapture logs;
  int shots = 0;
  InputScript script(7, [&shots] { ++shots; });
  script.LoadText(
      "# a comment\n"
      "click 0 100 200\n"
      "\n"
      "wait 2\n"
      "key 1\n"
      "jump 3\n"
      "move 5\n"
      "text hi there\n"
      "wheel -1\n"
      "dblclick 1 10 20\n"
      "shot\n"
      "quit\n");
  const auto ticks = RunTicks(script, 17);
  using V = std::vector<std::string>;
  const std::vector<V> expected = {
      {"move 100 200"}, {"down 1 x1 @100,200"}, {"up 1 x1 @100,200"},  // click: consecutive ticks
      {}, {},                                                          // wait 2
      {"keydown 41"}, {"keyup 41"},                                    // key 1: Esc (SDL scan code 41)
      {"text hi there"}, {"wheel -1.000000"},
      {"move 10 20"}, {"down 3 x1 @10,20"}, {"up 3 x1 @10,20"}, {"down 3 x2 @10,20"}, {"up 3 x2 @10,20"},
      {}, {"close"}, {},
  };
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(shots, 1);
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  for (const char* line : {"script: click 0 100 200\n", "script: wait 2\n", "script: key 1\n",
                           "script: text hi there\n", "script: shot\n", "script: quit\n",
                           "script: bad line 6 skipped: jump 3\n", "script: bad line 7 skipped: move 5\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// `until MS TEXT` holds the script until a log line holding the text has been written since the
// wait before it ended or the script began (its own "script:" line does not count), or until MS
// milliseconds have passed, which is logged.
TEST_F(InputScriptTest, UntilWaitsForALogLineOrItsTime) {
  test::LogCapture logs;
  InputScript script(7, nullptr);
  script.LoadText("until 60000 the goal is reached\nkey 1\nuntil 20 a line never written\nkey 1\n");
  using V = std::vector<std::vector<std::string>>;
  EXPECT_EQ(RunTicks(script, 3), (V{{}, {}, {}}));
  LogGeneral("an other line\n");
  EXPECT_EQ(RunTicks(script, 1), (V{{}}));
  LogGeneral("now the goal is reached, says the event\n");
  EXPECT_EQ(RunTicks(script, 2), (V{{"keydown 41"}, {"keyup 41"}}));
  EXPECT_FALSE(script.Finished());
  EXPECT_EQ(RunTicks(script, 1), (V{{}}));
  platform::SleepMs(30);
  EXPECT_EQ(RunTicks(script, 3), (V{{"keydown 41"}, {"keyup 41"}, {}}));
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  EXPECT_NE(log.find("script: until ran out after 20 ms: a line never written\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ran out after 60000"), std::string::npos) << log;
}

// An `until` counts what the steps before it wrote since the wait before it ended, even in the
// same tick (a key that wins the mission at once), but not a line written before the script
// began or before that wait ended, nor its own line.
TEST_F(InputScriptTest, UntilSeesTheLinesOfTheStepsBeforeIt) {
  test::LogCapture logs;
  InputScript script(7, nullptr);
  LogGeneral("the mission is won, long ago\n");
  script.LoadText(
      "wait 1\nuntil 20 the mission is won\n"
      "key 14\n# the key's handler\nuntil 60000 the mission is won\nkey 1\n");
  using V = std::vector<std::vector<std::string>>;
  EXPECT_EQ(RunTicks(script, 2), (V{{}, {}}));
  platform::SleepMs(30);
  EXPECT_EQ(RunTicks(script, 1), (V{{"keydown 42"}}));
  // Written while the key is handled: the wait after it does not begin in vain.
  LogGeneral("now the mission is won\n");
  EXPECT_EQ(RunTicks(script, 4), (V{{"keyup 42"}, {}, {"keydown 41"}, {"keyup 41"}}));
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  EXPECT_NE(log.find("script: until ran out after 20 ms: the mission is won\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ran out after 60000"), std::string::npos) << log;
}

// `dump FILE` asks for the state report after the frame of the tick it runs in, in the script's
// order; it takes no tick of its own, so the step after it (a shot, a key, a wait's first tick)
// runs in the same tick: a dump just before a key reports the frame whose state the key's
// handler then finds. A dump without a file, or with two, is a bad line.
TEST_F(InputScriptTest, DumpWritesItsFileAfterTheFrameOfTheNextStep) {
  test::LogCapture logs;
  std::vector<std::string> written;
  int shots = 0;
  InputScript script(
      3, [&] { written.push_back("shot " + std::to_string(++shots)); },
      [&](const std::string& path) { written.push_back("dump " + path); });
  script.LoadText(
      "dump first.txt\n"
      "dump\n"
      "dump a b\n"
      "shot\n"
      "dump second.txt\n"
      "dump third.txt\n"
      "key 64\n"
      "dump fourth.txt\n"
      "wait 2\n"
      "dump last.txt\n");
  std::vector<std::vector<std::string>> perTick;
  for (int i = 0; i < 7; ++i) {
    script.BeforeTick();
    written.clear();
    script.AfterTick();
    for (const std::string& event : Events()) written.push_back(event);
    perTick.push_back(written);
  }
  using V = std::vector<std::string>;
  const std::vector<V> expected = {{"shot 1", "dump first.txt"},
                                   {"dump second.txt", "dump third.txt", "keydown 63"},  // F6: SDL scan code 63
                                   {"keyup 63"},
                                   {"dump fourth.txt"},
                                   {},
                                   {"dump last.txt"},
                                   {}};
  EXPECT_EQ(perTick, expected);
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  for (const char* line : {"script: dump first.txt\n", "script: bad line 2 skipped: dump\n",
                           "script: bad line 3 skipped: dump a b\n", "script: dump second.txt\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// `point ID` and `clickon B ID` move the pointer onto the point the game gives for the entity,
// once two frames in a row give it (nearly) alike: a target still moving on the screen (a
// camera's flight) or covered is waited for. `clickon` then presses and lets go on the next
// ticks; `pointat` and `clickat` do the same for a point of the ground.
TEST_F(InputScriptTest, PointWaitsForItsTargetToRestOnTheScreen) {
  test::LogCapture logs;
  // What the game answers, frame by frame, for entity 0x10000080 and for the ground.
  std::vector<ScriptTarget> frames = {
      {false, 0, 0, "an interface window covers it"},
      {true, 300, 100, ""},
      {true, 340, 120, ""},  // still flying
      {true, 342, 118, ""},  // slowing down
      {true, 343, 118, ""},  // within a pixel of the frame before
      {true, 343, 119, ""},  // and again: at rest
      {true, 50, 60, ""},
      {true, 50, 61, ""},
      {true, 50, 61, ""},
  };
  size_t asked = 0;
  std::vector<uint32_t> ids;
  std::vector<std::pair<float, float>> grounds;
  InputScriptGame game;
  game.entity = [&](uint32_t id, int dx, int dy) {
    ids.push_back(id);
    ScriptTarget t = frames[std::min(asked++, frames.size() - 1)];
    t.x += dx;
    t.y += dy;
    return t;
  };
  game.ground = [&](float x, float z) {
    grounds.emplace_back(x, z);
    return frames[std::min(asked++, frames.size() - 1)];
  };
  InputScript script(7, nullptr, nullptr, game);
  script.LoadText("clickon 0 0x10000080\npointat -13466.5 -14250\npoint 3 -10 20\nclickon 1 0xffffffff\n"
                  "point 0x100000000\nclickon 3 5\npointat 1 two\npoint 3 4\n");
  const auto ticks = RunTicks(script, 17);
  using V = std::vector<std::string>;
  const std::vector<V> expected = {
      {}, {}, {}, {}, {}, {"move 343 119"}, {"down 1 x1 @343,119"}, {"up 1 x1 @343,119"},  // clickon
      {}, {}, {"move 50 61"},                                                          // pointat
      {}, {}, {"move 40 81"},                                                          // point 3 -10 20
      {}, {}, {"move 50 61"},                                                          // clickon 1
  };
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x10000080u, 0x10000080u, 0x10000080u, 0x10000080u, 0x10000080u, 0x10000080u,
                                        3u, 3u, 3u, 0xffffffffu, 0xffffffffu, 0xffffffffu}));
  ASSERT_EQ(grounds.size(), 3u);
  EXPECT_EQ(grounds[0], std::make_pair(-13466.5f, -14250.0f));
  EXPECT_EQ(RunTicks(script, 3), (std::vector<V>{{"down 3 x1 @50,61"}, {"up 3 x1 @50,61"}, {}}));
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  for (const char* line : {"script: point 0x10000080 at (343, 119)\n", "script: point -13466.5, -14250 at (50, 61)\n",
                           "script: point 0x00000003 at (40, 81)\n", "script: bad line 5 skipped: point 0x100000000\n",
                           "script: bad line 6 skipped: clickon 3 5\n", "script: bad line 7 skipped: pointat 1 two\n",
                           "script: bad line 8 skipped: point 3 4\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// `quickclickon B ID` points as `clickon` does, but its move, press and release go out in the
// one tick the point ends: no frame comes between the pointer's move and the click.
TEST_F(InputScriptTest, AQuickClickSendsItsMovePressAndReleaseInOneTick) {
  InputScriptGame game;
  game.entity = [](uint32_t, int, int) { return ScriptTarget{true, 120, 80, ""}; };
  InputScript script(7, nullptr, nullptr, game);
  script.LoadText("quickclickon 0 0x00000003\nquickclickon 4 3\nkey 1\n");
  using V = std::vector<std::string>;
  EXPECT_EQ(RunTicks(script, 5),
            (std::vector<V>{{}, {}, {"move 120 80", "down 1 x1 @120,80", "up 1 x1 @120,80"}, {"keydown 41"}, {"keyup 41"}}));
  EXPECT_TRUE(script.Finished());
}

// A target that never rests on the screen within 200 ticks is logged with the game's reason,
// and a clickon's click is dropped: the script goes on with its next line in that tick.
TEST_F(InputScriptTest, APointThatFindsNoTargetIsLoggedAndClicksNothing) {
  test::LogCapture logs;
  InputScriptGame game;
  int asked = 0;
  game.entity = [&asked](uint32_t, int, int) {
    ++asked;
    return ScriptTarget{false, 0, 0, "the frame placed it nowhere on the screen"};
  };
  InputScript script(7, nullptr, nullptr, game);
  script.LoadText("clickon 0 0x00000009\nkey 1\npoint 4\n");
  const auto ticks = RunTicks(script, 199);
  for (const auto& tick : ticks) EXPECT_TRUE(tick.empty());
  EXPECT_EQ(RunTicks(script, 2), (std::vector<std::vector<std::string>>{{"keydown 41"}, {"keyup 41"}}));
  EXPECT_EQ(asked, 200);
  // Without a game to ask (a script run outside the program), a point says so.
  InputScript alone(7, nullptr);
  alone.LoadText("point 4\n");
  RunTicks(alone, 200);
  EXPECT_TRUE(alone.Finished());
  const std::string log = logs.Read("log.log");
  for (const char* line : {"script: cannot point at 0x00000009: the frame placed it nowhere on the screen\n",
                           "script: cannot point at 0x00000004: the game places nothing on the screen\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// `untilstate MS rest ID` and `untilstate MS box` hold the script until the game says the
// condition holds (asked once a tick, the first time in the tick the line runs), or until MS
// milliseconds have passed, which is logged.
TEST_F(InputScriptTest, UntilStateWaitsForTheGamesAnswerOrItsTime) {
  test::LogCapture logs;
  std::vector<std::string> asked;
  int restAnswers = 0;
  InputScriptGame game;
  game.state = [&](const std::string& condition, uint32_t id, bool first) {
    asked.push_back(condition + " " + std::to_string(id) + (first ? " first" : ""));
    if (condition == "rest") return ++restAnswers >= 3;
    return false;
  };
  InputScript script(7, nullptr, nullptr, game);
  script.LoadText("untilstate 60000 rest 0x10000080\nkey 1\nuntilstate 20 box\nkey 1\nuntilstate 5 rest\n"
                  "untilstate 5 box 3\nuntilstate 5 calm\nuntilstate 5 camera 1\n");
  using V = std::vector<std::vector<std::string>>;
  EXPECT_EQ(RunTicks(script, 4), (V{{}, {}, {"keydown 41"}, {"keyup 41"}}));
  // The first look of each wait says so: it counts no look of the wait before.
  EXPECT_EQ(asked, (std::vector<std::string>{"rest 268435584 first", "rest 268435584", "rest 268435584"}));
  EXPECT_EQ(RunTicks(script, 2), (V{{}, {}}));
  EXPECT_EQ(asked.end()[-2], "box 0 first");
  EXPECT_EQ(asked.back(), "box 0");
  platform::SleepMs(30);
  EXPECT_EQ(RunTicks(script, 3), (V{{"keydown 41"}, {"keyup 41"}, {}}));
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  for (const char* line : {"script: untilstate ran out after 20 ms: box\n", "script: bad line 5 skipped: untilstate 5 rest\n",
                           "script: bad line 6 skipped: untilstate 5 box 3\n",
                           "script: bad line 7 skipped: untilstate 5 calm\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("ran out after 60000"), std::string::npos) << log;
}

// `untilstate MS clock S` waits until the game clock has run S seconds from where it stood when
// the line ran.
TEST_F(InputScriptTest, UntilStateClockWaitsForTheGamesClock) {
  test::LogCapture logs;
  float now = 100.0f;
  InputScriptGame game;
  game.clock = [&now] { return now; };
  InputScript script(7, nullptr, nullptr, game);
  script.LoadText("untilstate 60000 clock 4.5\nkey 1\nuntilstate 20 clock 1\nuntilstate 5 clock -1\n");
  using V = std::vector<std::vector<std::string>>;
  EXPECT_EQ(RunTicks(script, 2), (V{{}, {}}));
  now = 104.4f;
  EXPECT_EQ(RunTicks(script, 1), (V{{}}));
  now = 104.5f;
  EXPECT_EQ(RunTicks(script, 2), (V{{"keydown 41"}, {"keyup 41"}}));
  EXPECT_EQ(RunTicks(script, 1), (V{{}}));
  platform::SleepMs(30);
  RunTicks(script, 2);
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  EXPECT_NE(log.find("script: untilstate ran out after 20 ms: clock 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("script: bad line 4 skipped: untilstate 5 clock -1\n"), std::string::npos) << log;
}

// After `onfail quit` the first wait that runs out or point that finds nothing ends the script
// and closes the window; `onfail go` goes back to going on.
TEST_F(InputScriptTest, OnFailQuitEndsTheScriptAtTheFirstFailedStep) {
  test::LogCapture logs;
  InputScript script(7, nullptr);
  script.LoadText("onfail quit\nonfail go\nuntil 5 never written\nkey 1\nonfail quit\nuntil 5 never written\n"
                  "key 1\nquit\nonfail stop\n");
  using V = std::vector<std::vector<std::string>>;
  EXPECT_EQ(RunTicks(script, 1), (V{{}}));
  platform::SleepMs(20);
  EXPECT_EQ(RunTicks(script, 3), (V{{"keydown 41"}, {"keyup 41"}, {}}));
  platform::SleepMs(20);
  EXPECT_EQ(RunTicks(script, 2), (V{{"close"}, {}}));
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  EXPECT_NE(log.find("script: until ran out after 5 ms: never written\nscript: a step failed: the script quits\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("bad line 9"), std::string::npos) << log;
}

// `turntimer stop` and `turntimer run` hold and free the local player's turn timer; they take
// no tick of their own.
TEST_F(InputScriptTest, TurnTimerHoldsAndFreesTheClock) {
  test::LogCapture logs;
  std::vector<bool> holds;
  InputScriptGame game;
  game.holdTurnTimer = [&holds](bool held) { holds.push_back(held); };
  InputScript script(7, nullptr, nullptr, game);
  script.LoadText("turntimer stop\nkey 1\nturntimer run\nturntimer pause\nturntimer\n");
  EXPECT_EQ(RunTicks(script, 3), (std::vector<std::vector<std::string>>{{"keydown 41"}, {"keyup 41"}, {}}));
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));
  EXPECT_TRUE(script.Finished());
  const std::string log = logs.Read("log.log");
  EXPECT_NE(log.find("script: turntimer stop\n"), std::string::npos) << log;
  EXPECT_NE(log.find("script: bad line 4 skipped: turntimer pause\n"), std::string::npos) << log;
  EXPECT_NE(log.find("script: bad line 5 skipped: turntimer\n"), std::string::npos) << log;
}

TEST_F(InputScriptTest, SleepWaitsForRealTime) {
  InputScript script(1, nullptr);
  script.LoadText("sleep 60\nmove 1 1\n");
  script.BeforeTick();
  script.BeforeTick();
  EXPECT_TRUE(Events().empty());
  SDL_Delay(80);
  script.BeforeTick();
  EXPECT_EQ(Events(), std::vector<std::string>({"move 1 1"}));
}

TEST_F(InputScriptTest, AMissingFileIsLogged) {
  test::LogCapture logs;
  InputScript script(1, nullptr);
  EXPECT_FALSE(script.LoadFile(logs.dir().path() + "/no-such-script"));
  EXPECT_NE(logs.Read("log.log").find("script: cannot read"), std::string::npos);
}

}  // namespace
}  // namespace kvz
