// Scripted input: a text file of commands, one a line, fed to the main window as input events
// between game ticks, so that a run can be driven without a person (tests, demonstrations).
//
//   wait N          N game ticks
//   sleep MS        MS milliseconds of real time
//   move X Y        pointer to (X, Y)
//   down B / up B   button B (0 left, 1 right, 2 middle) at the pointer
//   click B X Y     move, down and up on consecutive ticks
//   dblclick B X Y  move, then two clicks, the second a double click
//   wheel N         N notches away from the user
//   keydown C / keyup C / key C   the key of input code C (decimal or 0x hex); key presses and
//                   releases it on consecutive ticks
//   text S          S typed
//   shot            a screenshot after the next presented frame
//   dump FILE       the game's state report (the lines kvz-mission check prints) written into
//                   FILE (a path of the host, relative to the game folder) after the next frame;
//                   it takes no tick of its own (the next step runs in the same tick)
//   until MS TEXT   waits until a line holding TEXT (the rest of the line, blanks and all) has
//                   been written to any log channel since the "until" before it ended (or the
//                   script began), so that a line the steps before it wrote at once is not
//                   missed; for at most MS milliseconds of real time; a wait that runs out is
//                   logged ("script: until ran out after MS ms: TEXT") and the script goes on
//   point ID [DX DY]  the pointer onto entity ID (decimal or 0x hex) where the frame last drawn
//                   placed it (the point its status bars and the hover pick use), or DX, DY
//                   pixels beside it (a corner of a box drawn around it), once that point
//                   lies on the screen, under no interface window, and three frames in a row
//                   have placed it within a pixel of one another (the camera and the entity at
//                   rest on the screen); logged "script: point 0xID at (X, Y)". When that has not come
//                   within 200 ticks it is logged "script: cannot point at 0xID: WHY" and the
//                   script goes on without moving the pointer
//   clickon B ID    point ID, then button B down and up on consecutive ticks (no click when
//                   the point could not be found)
//   pointat X Z     the same for the point of the ground (or water surface) at world X, Z, as
//                   the frame last drawn placed it ("script: point X, Z at (PX, PY)", or
//                   "script: cannot point at X, Z: WHY")
//   clickat B X Z   pointat X Z, then button B down and up on consecutive ticks
//   untilstate MS rest ID   waits until entity ID is at rest: no move under way, no shot of its
//                   own in flight, no order queued, not held by fire at it, and where and as it
//                   stood at the wait's last three looks (or gone)
//   untilstate MS box       waits until the left button held on the ground draws a selection box
//   untilstate MS camera    waits until the camera stands still (its flight or glide is over)
//                   at the wait's last four looks and for a quarter of a second; a wait counts
//                   only its own looks (a wheel or click just before it moves things a frame later)
//   untilstate MS clock S   waits until the game clock has run S seconds since the line ran (what
//                   the game does by its clock: a fade, a tint, production)
//   untilstate MS built ID  waits until building ID stands finished and works
//   untilstate MS done ID   waits until entity ID's production or research queue is empty
//   untilstate MS myturn    waits until the local player has the turn, or the mission has ended
//                   (won or lost): after a turn's end, the computer's turn is over or it ended
//                   the mission
//                   (each for at most MS milliseconds of real time; a wait that runs out is logged
//                   "script: untilstate ran out after MS ms: CONDITION" and the script goes on)
//   turntimer stop / turntimer run   holds the local player's turn timer (it stands still as
//                   during a briefing, so that a slow run cannot lose its turn to the clock;
//                   the computer's turns run as ever) or lets it run again
//   onfail quit / onfail go   from now on a wait that runs out or a point that finds no
//                   target ends the script ("script: a step failed: the script quits") and
//                   closes the main window, so that a failed run ends at once; or goes on (as
//                   at the start)
//   quit            the main window's close
//
// Each command writes "script: <line>" to log.log when it runs; a bad line is logged and
// skipped. Empty lines and lines starting with '#' are skipped silently.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

// The environment variable that names the script.
constexpr const char* kInputScriptVariable = "KVZ_INPUT_SCRIPT";

// Where a `point` finds its target on the screen, or why it does not.
struct ScriptTarget {
  bool found = false;
  int x = 0;
  int y = 0;
  std::string why;  // when not found: what keeps it from the pointer
};

// What the script asks of the running game: the screen point of an entity by its id and of a
// point of the ground, and the hold on the local player's turn timer.
struct InputScriptGame {
  // The entity's point shifted by (dx, dy) pixels.
  std::function<ScriptTarget(uint32_t id, int dx, int dy)> entity;
  std::function<ScriptTarget(float x, float z)> ground;
  std::function<void(bool held)> holdTurnTimer;
  // Whether a condition of `untilstate` holds in the frame last drawn: "rest" (of entity `id`)
  // or "box".
  // `first` at the first look of a wait.
  std::function<bool(const std::string& condition, uint32_t id, bool first)> state;
  // The game clock of the frame last drawn, in seconds.
  std::function<float()> clock;
};

class InputScript {
 public:
  // `windowId`: the window the events are for; `shot` takes a screenshot; `dump` writes the
  // state report into a file of the host; `game` answers the commands that ask the game.
  InputScript(uint32_t windowId, std::function<void()> shot,
              std::function<void(const std::string& path)> dump = nullptr, InputScriptGame game = {});

  void LoadText(std::string_view text);
  // A file on the host (the variable's value): false, logged, when it cannot be read.
  bool LoadFile(const std::string& hostPath);

  // Before every tick: at most one step of the script (and the dumps before it).
  void BeforeTick();
  // After every tick (its frame is presented): a pending screenshot and the pending dumps.
  void AfterTick();
  bool Finished() const;

 private:
  enum class Step { kMove, kDown, kUp, kWheel, kKeyDown, kKeyUp, kText, kShot, kDump, kPoint, kTimer, kState, kQuit };
  struct Action {
    Action(Step s, int first = 0, int second = 0) : step(s), a(first), b(second) {}
    Step step;
    int a = 0;
    int b = 0;
    int c = 0;
    float amount = 0.0f;
    std::string text;
    // A point's target: an entity's id, or (with `ground`) the world point x, z.
    uint32_t id = 0;
    bool ground = false;
    // A quick click's button (-1: none): the pointer's move, the press and the release go out in
    // the tick the point ends, before any frame has seen the pointer there.
    int quickButton = -1;
    float x = 0.0f;
    float z = 0.0f;
  };

  // Reads the next good line into the queue (or a wait); false at the end of the script.
  bool FetchCommand();
  bool Expand(std::string_view line);
  // An "until" line: its time and text; false for any other line.
  static bool ParseUntil(std::string_view line, int& ms, std::string& text);
  // The text of the next "until" of the script is watched for from now on (none: nothing is).
  void WatchForNextUntil();
  void Run(const Action& action);
  // True while an "until" waits (its end, seen or run out, is handled here).
  bool Awaiting();
  // True while a point waits for its target to rest on the screen; its end moves the pointer
  // there, or drops the rest of its command (the click) when the time ran out.
  bool Pointing();
  // True while an "untilstate" waits (its end, met or run out, is handled here).
  bool AwaitingState();
  // After a wait that ran out or a point that found nothing: with "onfail quit", the end.
  void StepFailed();

  uint32_t windowId_;
  std::function<void()> shot_;
  std::function<void(const std::string& path)> dump_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::deque<Action> queue_;
  int64_t waitTicks_ = 0;
  bool sleeping_ = false;
  uint32_t sleepStart_ = 0;
  uint32_t sleepMs_ = 0;
  bool shotPending_ = false;
  // An "until" under way: the text is watched for in the log manager.
  bool awaiting_ = false;
  uint32_t awaitStart_ = 0;
  uint32_t awaitMs_ = 0;
  std::string awaitText_;
  // The text watched for on behalf of the next "until", and whether it was seen before that
  // wait began.
  std::string watchedEarly_;
  bool awaitSeenEarly_ = false;
  // The files to write the state report into after the next frame, in the script's order.
  std::vector<std::string> dumpsPending_;
  int pointerX_ = 0;
  int pointerY_ = 0;
  InputScriptGame game_;
  // A point under way: its target, the ticks it has waited, and where the frame before placed
  // the target (when it did).
  bool pointing_ = false;
  Action pointTarget_{Step::kPoint};
  int pointTicks_ = 0;
  bool pointSeen_ = false;
  int pointStill_ = 0;  // frames in a row that placed the target where the one before did
  int pointX_ = 0;
  int pointY_ = 0;
  // An "untilstate" under way: its condition, entity and time.
  bool stateWaiting_ = false;
  bool stateFirst_ = false;  // no look of the wait taken yet
  Action stateTarget_{Step::kState};
  uint32_t stateStart_ = 0;
  uint32_t stateMs_ = 0;
  // A "clock" wait: the game clock when it began.
  float clockStart_ = 0.0f;
  bool quitOnFail_ = false;
};

}  // namespace kvz
