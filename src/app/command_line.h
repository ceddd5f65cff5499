// The program's command line: arguments that begin with '-' or '/' are options ("setup",
// "SetDir", or a current option of at most four characters), plain arguments are the
// parameters of the current option (the lobby's parameter file after P, its server after IP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz {

class CGameCommandLineInfo {
 public:
  static constexpr size_t kMaxOption = 4;

  // One argument; an option arrives without its leading '-' or '/'.
  void ParseParam(const char* text, bool isOption, bool isLast);

  std::string currentOption;   // upper case, at most 4 characters; empty at first
  int32_t acceptedCount = 0;   // option parameters the lobby link accepted
  bool setupFlag = false;      // show the setup sheet
};

// The framework's splitting: every argument after the program name goes to ParseParam, an
// argument beginning with '-' or '/' as an option without that character.
void ParseCommandLine(CGameCommandLineInfo& info, const std::vector<std::string>& arguments);

// Makes the executable's folder the working folder ("SetDir"). The game normally runs in the
// folder it was started in, which holds its data; the option serves a player who keeps the
// program inside the game folder and starts it from elsewhere.
bool SetWorkingDirectoryToExecutableFolder();

}  // namespace kvz
