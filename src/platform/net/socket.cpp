// The socket layer's start and stop and its log: see socket.h.
#include "platform/net/socket.h"

#include <cstdarg>
#include <cstdio>

namespace kvz::platform::net {
namespace {

// Counts the starts and stops of the socket layer and passes formatted log text to one
// process-wide sink, or to standard error while none is set.
std::function<void(const char*)>& Sink() {
  static std::function<void(const char*)> sink;
  return sink;
}

}  // namespace

bool SocketFactory::Startup() {
  if (OwnAddress(0) == 0) return false;
  ++startups_;
  return true;
}

void SocketFactory::Cleanup() {
  if (startups_ > 0) --startups_;
}

void SetLogSink(std::function<void(const char*)> sink) { Sink() = std::move(sink); }

void Log(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut off, and the result stays terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (Sink()) {
    Sink()(text);
  } else {
    std::fputs(text, stderr);
  }
}

}  // namespace kvz::platform::net
