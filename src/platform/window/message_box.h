// Message boxes with only an OK button and no owner window: a line on stderr, and an SDL message
// box on a desktop; tests record the calls instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvz::platform {

enum class MessageKind { kPlain, kWarning, kError };

struct MessageBoxCall {
  std::string text;
  std::string caption;
  MessageKind kind = MessageKind::kPlain;
};

// Writes the message to standard error ("caption: text"), then, on a desktop, shows it in a box
// and returns when the user has closed it, or at once when SIGINT, SIGTERM or SIGHUP arrive
// while it is open (the signal stays pending for the event pump, QuitSignalPending).
void ShowMessage(std::string_view text, std::string_view caption, MessageKind kind = MessageKind::kPlain);
// The same text on standard error only ("caption: text"), for callers that may not touch the
// display: a box belongs to the main thread, and a fault on another thread must not open one.
void ShowMessageOnStderr(std::string_view text, std::string_view caption);

// While one exists, ShowMessage records its calls here and shows nothing. Recorders nest.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  const std::vector<MessageBoxCall>& calls() const { return calls_; }

 private:
  friend void ShowMessage(std::string_view, std::string_view, MessageKind);
  std::vector<MessageBoxCall> calls_;
  MessageBoxRecorder* previous_ = nullptr;
};

}  // namespace kvz::platform
