// Message boxes; see message_box.h.
#include "platform/window/message_box.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/sys.h"
#include "platform/window/display.h"
#include "platform/window/window.h"

namespace kvz::platform {
namespace {

MessageBoxRecorder*& CurrentRecorder() {
  static MessageBoxRecorder* recorder = nullptr;
  return recorder;
}

// Shows the box in a child process of its own and waits for it to close, or for SIGINT, SIGTERM
// or SIGHUP: a box waits in the toolkit's own loop (SDL's X11 box in a process of its own, whose
// wait restarts after a signal), so a box shown here would keep Ctrl+C and a termination
// request from ending the program until someone pressed OK. On such a signal the box's process
// group is ended and the signal stays pending, so the caller goes on to end the program.
void ShowBoxUntilClosedOrQuit(Uint32 flags, const std::string& caption, const std::string& text) {
  std::fflush(nullptr);
  // The quit signals wait while the process forks: a child that got one before its default
  // actions were back would only set the flag it inherited and keep its box open, and the
  // parent, having passed the signal on, would wait for it for ever. Held back, such a signal
  // ends the child as soon as its mask is restored, and reaches the parent's handler as before.
  sigset_t quitSignals, before;
  sigemptyset(&quitSignals);
  for (const int quit : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quitSignals, quit);
  pthread_sigmask(SIG_BLOCK, &quitSignals, &before);
  const pid_t child = fork();
  if (child < 0) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // No process to spare: the box the old way, in this process.
    SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
    return;
  }
  if (child == 0) {
    // Its own process group, so the toolkit's helper processes end with it, and the signals'
    // default actions (the program's handlers only set a flag), so that they do end.
    setpgid(0, 0);
    for (const int quit : {SIGINT, SIGTERM, SIGHUP}) signal(quit, SIG_DFL);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    const int shown = SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
    _exit(shown == 0 ? 0 : 1);
  }
  setpgid(child, child);  // also here: the group exists before the parent may signal it
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    if (QuitSignalPending()) {
      kill(-child, SIGTERM);
      kill(child, SIGTERM);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    SleepMs(20);
  }
}

}  // namespace

MessageBoxRecorder::MessageBoxRecorder() : previous_(CurrentRecorder()) { CurrentRecorder() = this; }
MessageBoxRecorder::~MessageBoxRecorder() { CurrentRecorder() = previous_; }

void ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) {
  if (MessageBoxRecorder* recorder = CurrentRecorder()) {
    recorder->calls_.push_back({std::string(text), std::string(caption), kind});
    return;
  }
  // The terminal hears it first: a person who started the program there (or a script that
  // waits for it) reads the text while the box is still open, and without a desktop only there.
  std::string t(text), c(caption);
  ShowMessageOnStderr(t, c);
  if (!InitVideo() || !HasDisplay()) return;
  const Uint32 flags = kind == MessageKind::kError     ? SDL_MESSAGEBOX_ERROR
                       : kind == MessageKind::kWarning ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
  ShowBoxUntilClosedOrQuit(flags, c, t);
}

void ShowMessageOnStderr(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(), static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
}

}  // namespace kvz::platform
