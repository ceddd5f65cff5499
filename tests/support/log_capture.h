// Opens the game's log channels in a temporary working folder for one test and reads back what
// a channel received.
#pragma once

#include <string>

#include "base/log_manager.h"
#include "support/temp_dir.h"

namespace kvz::test {

class LogCapture {
 public:
  LogCapture() : cd_(dir_.path()) {
    LogManager().CloseAll();
    LogManager().OpenGameLogs();
  }
  ~LogCapture() { LogManager().CloseAll(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Closes the channels and returns the text of logs\<name>.
  std::string Read(const std::string& name) {
    LogManager().CloseAll();
    return dir_.Read("logs/" + name);
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ScopedChdir cd_;
};

}  // namespace kvz::test
