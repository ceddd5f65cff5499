// The AI trace: one line per thing the computer players do, printed to a sink that a tool
// installs (kvz-mission check --ai-trace). Without a sink nothing is formatted.
#pragma once

#include <functional>
#include <string>

namespace kvz {

// Whether a sink is installed.
bool TaiTraceOn();
// Formats one line (printf-like, without its line break) and hands it to the sink.
void TaiTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs the sink; an empty function removes it.
void SetTaiTraceSink(std::function<void(const std::string&)> sink);

// The computer player whose AI is running (-1 when none): set for the length of a scope by
// AIT::Init, AIT::RunRealTime, AIT::NewGroupCommand and AIT::CloseTurn.
int TaiTracePlayer();
class TaiTracePlayerScope {
 public:
  explicit TaiTracePlayerScope(int player);
  ~TaiTracePlayerScope();
  TaiTracePlayerScope(const TaiTracePlayerScope&) = delete;
  TaiTracePlayerScope& operator=(const TaiTracePlayerScope&) = delete;

 private:
  int previous_;
};

}  // namespace kvz
