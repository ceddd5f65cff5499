// Scripted input; see input_script.h.
#include "app/input_script.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "platform/window/synthetic_input.h"

namespace kvz {
namespace {

// The longest line that is taken as a command.
constexpr size_t kMaxLine = 1024;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The words of a line, split at blanks.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// A whole word as an integer within [minimum, maximum] (decimal, or hex with 0x).
bool Integer(const std::string& word, long minimum, long maximum, int& out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value < minimum || value > maximum) return false;
  out = static_cast<int>(value);
  return true;
}

bool Number(const std::string& word, float& out) {
  const char* end = nullptr;
  const double value = platform::StrToDoubleC(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || !(value > -1e6 && value < 1e6)) return false;
  out = static_cast<float>(value);
  return true;
}

// An entity id: a whole word, decimal or hex with 0x, of 32 bits.
bool EntityId(const std::string& word, uint32_t& out) {
  if (word.empty() || word.front() == '-' || word.front() == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(word.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > UINT32_MAX) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

constexpr long kCoordinateLimit = 65535;
// How long a point waits for its target to rest on the screen, and how far (in pixels, each
// axis) the target may move between two frames and still count as resting.
constexpr int kPointTicks = 200;
constexpr int kPointRest = 1;
// How many frames in a row must place the target so.
constexpr int kPointRestFrames = 3;

}  // namespace

InputScript::InputScript(uint32_t windowId, std::function<void()> shot,
                         std::function<void(const std::string& path)> dump, InputScriptGame game)
    : windowId_(windowId), shot_(std::move(shot)), dump_(std::move(dump)), game_(std::move(game)) {}

void InputScript::LoadText(std::string_view text) {
  lines_.clear();
  next_ = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines_.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  WatchForNextUntil();
}

bool InputScript::LoadFile(const std::string& hostPath) {
  std::string text;
  if (!platform::ReadWholeFile(hostPath, text)) {
    LogGeneral("script: cannot read %s\n", hostPath.c_str());
    return false;
  }
  LoadText(text);
  return true;
}

bool InputScript::Finished() const {
  return next_ >= lines_.size() && queue_.empty() && waitTicks_ == 0 && !sleeping_ && !awaiting_ && !pointing_ &&
         !stateWaiting_ &&
         !shotPending_ && dumpsPending_.empty();
}

bool InputScript::ParseUntil(std::string_view line, int& ms, std::string& text) {
  const std::vector<std::string> w = Words(line);
  if (w.size() < 3 || w[0] != "until" || !Integer(w[1], 0, INT_MAX, ms)) return false;
  // The text is the rest of the line after the time, as it stands.
  std::string_view rest = Trim(line.substr(line.find("until") + 5));
  text = std::string(Trim(rest.substr(rest.find_first_of(" \t"))));
  return true;
}

void InputScript::WatchForNextUntil() {
  std::string text;
  for (size_t i = next_; i < lines_.size() && text.empty(); ++i) {
    const std::string_view line = Trim(lines_[i]);
    int ms = 0;
    if (line.size() > kMaxLine || !ParseUntil(line, ms, text)) text.clear();
  }
  LogManager().WatchFor(text);
  watchedEarly_ = std::move(text);
}

bool InputScript::Expand(std::string_view line) {
  const std::vector<std::string> w = Words(line);
  const std::string& command = w[0];
  const size_t n = w.size();
  int x = 0, y = 0, button = 0, code = 0;
  auto point = [&](size_t at) {
    return Integer(w[at], -kCoordinateLimit, kCoordinateLimit, x) &&
           Integer(w[at + 1], -kCoordinateLimit, kCoordinateLimit, y);
  };
  if (command == "wait" && n == 2) {
    int ticks = 0;
    if (!Integer(w[1], 0, INT_MAX, ticks)) return false;
    waitTicks_ = ticks;
    return true;
  }
  if (command == "sleep" && n == 2) {
    int ms = 0;
    if (!Integer(w[1], 0, INT_MAX, ms)) return false;
    sleeping_ = true;
    sleepStart_ = platform::GetTickCount();
    sleepMs_ = static_cast<uint32_t>(ms);
    return true;
  }
  if (command == "until") {
    int ms = 0;
    std::string text;
    if (!ParseUntil(line, ms, text)) return false;
    awaiting_ = true;
    awaitStart_ = platform::GetTickCount();
    awaitMs_ = static_cast<uint32_t>(ms);
    awaitText_ = std::move(text);
    return true;
  }
  if (command == "move" && n == 3) {
    if (!point(1)) return false;
    queue_.push_back({Step::kMove, x, y});
    return true;
  }
  if ((command == "down" || command == "up") && n == 2) {
    if (!Integer(w[1], 0, 2, button)) return false;
    queue_.push_back({command == "down" ? Step::kDown : Step::kUp, button, 1});
    return true;
  }
  if ((command == "click" || command == "dblclick") && n == 4) {
    if (!Integer(w[1], 0, 2, button) || !point(2)) return false;
    queue_.push_back({Step::kMove, x, y});
    queue_.push_back({Step::kDown, button, 1});
    queue_.push_back({Step::kUp, button, 1});
    if (command == "dblclick") {
      queue_.push_back({Step::kDown, button, 2});
      queue_.push_back({Step::kUp, button, 2});
    }
    return true;
  }
  if (command == "wheel" && n == 2) {
    Action wheel{Step::kWheel};
    if (!Number(w[1], wheel.amount)) return false;
    queue_.push_back(wheel);
    return true;
  }
  if ((command == "keydown" || command == "keyup" || command == "key") && n == 2) {
    if (!Integer(w[1], 0, 255, code)) return false;
    if (command != "keyup") queue_.push_back({Step::kKeyDown, code});
    if (command != "keydown") queue_.push_back({Step::kKeyUp, code});
    return true;
  }
  if (command == "text" && n >= 2) {
    Action text{Step::kText};
    text.text = std::string(Trim(line.substr(line.find("text") + 4)));
    queue_.push_back(text);
    return true;
  }
  if (command == "shot" && n == 1) {
    queue_.push_back({Step::kShot});
    return true;
  }
  if (command == "dump" && n == 2) {
    Action dump{Step::kDump};
    dump.text = w[1];
    queue_.push_back(dump);
    return true;
  }
  const bool quick = command == "quickclickon";
  if ((command == "point" && (n == 2 || n == 4)) || ((command == "clickon" || quick) && n == 3)) {
    Action target{Step::kPoint};
    const size_t at = command == "point" ? 1 : 2;
    if (!EntityId(w[at], target.id)) return false;
    if (command != "point" && !Integer(w[1], 0, 2, button)) return false;
    if (quick) {
      target.quickButton = button;
      queue_.push_back(target);
      return true;
    }
    // An offset from the entity's point: a corner of a box drawn around it.
    if (n == 4 && !(Integer(w[2], -kCoordinateLimit, kCoordinateLimit, target.b) &&
                    Integer(w[3], -kCoordinateLimit, kCoordinateLimit, target.c))) {
      return false;
    }
    queue_.push_back(target);
    if (command == "clickon") {
      queue_.push_back({Step::kDown, button, 1});
      queue_.push_back({Step::kUp, button, 1});
    }
    return true;
  }
  if ((command == "pointat" && n == 3) || (command == "clickat" && n == 4)) {
    Action target{Step::kPoint};
    target.ground = true;
    if (!Number(w[n - 2], target.x) || !Number(w[n - 1], target.z)) return false;
    if (command == "clickat" && !Integer(w[1], 0, 2, button)) return false;
    queue_.push_back(target);
    if (command == "clickat") {
      queue_.push_back({Step::kDown, button, 1});
      queue_.push_back({Step::kUp, button, 1});
    }
    return true;
  }
  if (command == "untilstate" && n >= 3) {
    Action wait{Step::kState};
    if (!Integer(w[1], 0, INT_MAX, wait.a)) return false;
    wait.text = w[2];
    if ((wait.text == "rest" || wait.text == "built" || wait.text == "done") && n == 4) {
      if (!EntityId(w[3], wait.id)) return false;
    } else if (wait.text == "clock" && n == 4) {
      if (!Number(w[3], wait.amount) || wait.amount < 0.0f) return false;
    } else if ((wait.text != "box" && wait.text != "camera" && wait.text != "myturn") || n != 3) {
      return false;
    }
    queue_.push_back(wait);
    return true;
  }
  if (command == "onfail" && n == 2 && (w[1] == "quit" || w[1] == "go")) {
    quitOnFail_ = w[1] == "quit";
    return true;
  }
  if (command == "turntimer" && n == 2 && (w[1] == "stop" || w[1] == "run")) {
    queue_.push_back({Step::kTimer, w[1] == "stop" ? 1 : 0});
    return true;
  }
  if (command == "quit" && n == 1) {
    queue_.push_back({Step::kQuit});
    return true;
  }
  return false;
}

bool InputScript::FetchCommand() {
  while (next_ < lines_.size()) {
    const size_t number = next_ + 1;
    const std::string_view line = Trim(lines_[next_++]);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() > kMaxLine || !Expand(line)) {
      LogGeneral("script: bad line %zu skipped: %.80s\n", number, std::string(line).c_str());
      continue;
    }
    // An "until" counts the lines written since the wait before it ended (or the script began):
    // the steps before it may write the line in the very tick they run (a key whose handler ends
    // the mission at once, an Esc that ends the briefing it was meant for the video before), and
    // the wait then ran out in vain. Its own "script:" line, which holds the text too, does not
    // count.
    const bool early = awaiting_ && watchedEarly_ == awaitText_ && LogManager().WatchedTextSeen();
    LogGeneral("script: %s\n", std::string(line).c_str());
    if (awaiting_) {
      awaitSeenEarly_ = early;
      watchedEarly_.clear();
      LogManager().WatchFor(awaitText_);
    }
    return true;
  }
  return false;
}

void InputScript::Run(const Action& action) {
  switch (action.step) {
    case Step::kMove:
      platform::PushMouseMove(windowId_, action.a, action.b, action.a - pointerX_, action.b - pointerY_);
      pointerX_ = action.a;
      pointerY_ = action.b;
      break;
    case Step::kDown:
    case Step::kUp:
      platform::PushMouseButton(windowId_, action.a, action.step == Step::kDown, action.b, pointerX_, pointerY_);
      break;
    case Step::kWheel:
      platform::PushMouseWheel(windowId_, action.amount, pointerX_, pointerY_);
      break;
    case Step::kKeyDown:
    case Step::kKeyUp:
      if (!platform::PushKey(windowId_, action.a, action.step == Step::kKeyDown)) {
        LogGeneral("script: no key has the code %d\n", action.a);
      }
      break;
    case Step::kText:
      platform::PushText(windowId_, action.text);
      break;
    case Step::kShot:
      shotPending_ = true;
      break;
    case Step::kDump:
      dumpsPending_.push_back(action.text);
      break;
    case Step::kPoint:
      pointing_ = true;
      pointTarget_ = action;
      pointTicks_ = 0;
      pointSeen_ = false;
      pointStill_ = 0;
      break;
    case Step::kTimer:
      if (game_.holdTurnTimer) game_.holdTurnTimer(action.a != 0);
      break;
    case Step::kState:
      stateWaiting_ = true;
      stateFirst_ = true;
      stateTarget_ = action;
      stateStart_ = platform::GetTickCount();
      stateMs_ = static_cast<uint32_t>(action.a);
      clockStart_ = game_.clock ? game_.clock() : 0.0f;
      break;
    case Step::kQuit:
      platform::PushWindowClose(windowId_);
      break;
  }
}

bool InputScript::Pointing() {
  if (!pointing_) return false;
  const Action& t = pointTarget_;
  char name[64];
  if (t.ground) {
    std::snprintf(name, sizeof name, "%g, %g", static_cast<double>(t.x), static_cast<double>(t.z));
  } else {
    std::snprintf(name, sizeof name, "0x%08x", t.id);
  }
  ScriptTarget target;
  if (t.ground ? static_cast<bool>(game_.ground) : static_cast<bool>(game_.entity)) {
    target = t.ground ? game_.ground(t.x, t.z) : game_.entity(t.id, t.b, t.c);
  } else {
    target.why = "the game places nothing on the screen";
  }
  // Two frames in a row place the target (nearly) alike: the camera's flight and the entity's
  // move are over, and the pointer meets the target in the frame that takes the click.
  const bool still = target.found && pointSeen_ && std::abs(target.x - pointX_) <= kPointRest &&
                     std::abs(target.y - pointY_) <= kPointRest;
  pointStill_ = still ? pointStill_ + 1 : 0;
  if (pointStill_ >= kPointRestFrames - 1) {
    pointing_ = false;
    LogGeneral("script: point %s at (%d, %d)\n", name, target.x, target.y);
    Run({Step::kMove, target.x, target.y});
    if (t.quickButton >= 0) {
      Run({Step::kDown, t.quickButton, 1});
      Run({Step::kUp, t.quickButton, 1});
    }
    return true;
  }
  pointSeen_ = target.found;
  pointX_ = target.x;
  pointY_ = target.y;
  if (++pointTicks_ < kPointTicks) return true;
  pointing_ = false;
  if (target.found) target.why = "it did not come to rest on the screen";
  LogGeneral("script: cannot point at %s: %s\n", name, target.why.c_str());
  // The click of a clickon would land on whatever is there.
  queue_.clear();
  StepFailed();
  return false;
}

void InputScript::StepFailed() {
  if (!quitOnFail_) return;
  LogGeneral("script: a step failed: the script quits\n");
  queue_.clear();
  next_ = lines_.size();
  waitTicks_ = 0;
  sleeping_ = false;
  Run({Step::kQuit});
}

bool InputScript::Awaiting() {
  if (!awaiting_) return false;
  const bool seen = awaitSeenEarly_ || LogManager().WatchedTextSeen();
  if (!seen && platform::GetTickCount() - awaitStart_ < awaitMs_) return true;
  awaiting_ = false;
  // The line is written before the next wait's watch begins: it holds the text, which a next
  // wait for the same text must not count as seen.
  if (!seen) LogGeneral("script: until ran out after %u ms: %s\n", awaitMs_, awaitText_.c_str());
  WatchForNextUntil();
  if (!seen) StepFailed();
  return false;
}

bool InputScript::AwaitingState() {
  if (!stateWaiting_) return false;
  const Action& t = stateTarget_;
  const bool met = t.text == "clock" ? game_.clock && game_.clock() - clockStart_ >= t.amount
                                     : game_.state && game_.state(t.text, t.id, stateFirst_);
  stateFirst_ = false;
  if (met) {
    stateWaiting_ = false;
    return false;
  }
  if (platform::GetTickCount() - stateStart_ < stateMs_) return true;
  stateWaiting_ = false;
  if (t.text == "rest" || t.text == "built" || t.text == "done") {
    LogGeneral("script: untilstate ran out after %u ms: %s 0x%08x\n", stateMs_, t.text.c_str(), t.id);
  } else if (t.text == "clock") {
    LogGeneral("script: untilstate ran out after %u ms: clock %g\n", stateMs_, static_cast<double>(t.amount));
  } else {
    LogGeneral("script: untilstate ran out after %u ms: %s\n", stateMs_, t.text.c_str());
  }
  StepFailed();
  return false;
}

void InputScript::BeforeTick() {
  if (waitTicks_ > 0) {
    --waitTicks_;
    return;
  }
  if (sleeping_) {
    if (platform::GetTickCount() - sleepStart_ < sleepMs_) return;
    sleeping_ = false;
  }
  if (Awaiting()) return;
  if (Pointing()) return;
  if (AwaitingState()) return;
  for (;;) {
    while (queue_.empty()) {
      if (!FetchCommand()) return;
      // A wait counts this tick as its first.
      if (waitTicks_ > 0) {
        --waitTicks_;
        return;
      }
      if (sleeping_ || awaiting_) return;
    }
    const Action action = queue_.front();
    queue_.pop_front();
    Run(action);
    // A point looks at the frame last drawn in this tick already; it ends in a later one.
    if (action.step == Step::kPoint) {
      if (Pointing()) return;
      continue;
    }
    // The hold takes no tick either: it changes nothing the frame shows at once.
    if (action.step == Step::kTimer) continue;
    // A state already met goes on in this tick; else the wait takes it.
    if (action.step == Step::kState) {
      if (AwaitingState()) return;
      continue;
    }
    // A dump takes no tick of its own: the step after it runs in the same tick. The events a
    // step sends are handled after its tick's frame, so a dump written just before a key reports
    // the very state that key's handler finds (a quick save's, say); with a tick of its own it
    // reported the frame before.
    if (action.step != Step::kDump) return;
  }
}

void InputScript::AfterTick() {
  if (shotPending_) {
    shotPending_ = false;
    if (shot_) shot_();
  }
  std::vector<std::string> dumps;
  dumps.swap(dumpsPending_);
  for (const std::string& path : dumps) {
    if (dump_) dump_(path);
  }
}

}  // namespace kvz
