/*
 * Formats a printf-style call into one string for the installed callback, and keeps the index of
 * the running player. Both are function-local statics, created on first use.
 */
#include "ai/tai_trace.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace kvz {
namespace {

std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

int& RunningPlayer() {
  static int player = -1;
  return player;
}

}  // namespace

bool TaiTraceOn() { return static_cast<bool>(Sink()); }

void TaiTrace(const char* format, ...) {
  if (!Sink()) return;
  va_list args;
  va_start(args, format);
  // Measuring the length uses up an argument list, so the first vsnprintf gets a copy and args
  // stays fresh for the second.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    line.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  Sink()(line);
}

void SetTaiTraceSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

int TaiTracePlayer() { return RunningPlayer(); }

TaiTracePlayerScope::TaiTracePlayerScope(int player) : previous_(RunningPlayer()) {
  RunningPlayer() = player;
}

// Nested scopes unwind to the player that was running before.
TaiTracePlayerScope::~TaiTracePlayerScope() { RunningPlayer() = previous_; }

}  // namespace kvz
