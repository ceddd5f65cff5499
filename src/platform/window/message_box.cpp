// Message boxes; see message_box.h.
#include "platform/window/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/window/display.h"

namespace kvz::platform {
namespace {

MessageBoxRecorder*& CurrentRecorder() {
  static MessageBoxRecorder* recorder = nullptr;
  return recorder;
}

}  // namespace

MessageBoxRecorder::MessageBoxRecorder() : previous_(CurrentRecorder()) { CurrentRecorder() = this; }
MessageBoxRecorder::~MessageBoxRecorder() { CurrentRecorder() = previous_; }

void ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) {
  if (MessageBoxRecorder* recorder = CurrentRecorder()) {
    recorder->calls_.push_back({std::string(text), std::string(caption), kind});
    return;
  }
  std::string t(text), c(caption);
  if (InitVideo() && HasDisplay()) {
    Uint32 flags = kind == MessageKind::kError     ? SDL_MESSAGEBOX_ERROR
                   : kind == MessageKind::kWarning ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr) == 0) return;
  }
  // Nobody could see a box: say it where a person running the program without a desktop looks.
  ShowMessageOnStderr(t, c);
}

void ShowMessageOnStderr(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(), static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
}

}  // namespace kvz::platform
