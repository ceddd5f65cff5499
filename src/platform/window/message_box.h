// Message boxes with only an OK button and no owner window: an SDL message box on a desktop,
// a line on stderr without one; tests record the calls instead.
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

// Shows the message and returns when the user has closed it.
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
