// Command-line parsing; see command_line.h.
#include "app/command_line.h"

#include "base/log_manager.h"
#include "net/net_services.h"
#include "platform/sys.h"

namespace kvz {

// Keeps currentOption between calls, so parameters are read against the last stored option: "-ip a
// b" stores "IP" and hands both a and b to ParseAddress.
void CGameCommandLineInfo::ParseParam(const char* text, bool isOption, bool) {
  const std::string_view argument = text ? text : "";
  if (isOption) {
    // Returns before currentOption is touched, so a plain argument after "-setup" still belongs to
    // the option before it.
    if (platform::EqualsI(argument, "setup")) {
      setupFlag = true;
      return;
    }
    // Falls through on purpose of the length test below: "SetDir" has six characters, more than
    // kMaxOption, so it leaves currentOption empty.
    if (platform::EqualsI(argument, "SetDir")) SetWorkingDirectoryToExecutableFolder();
    currentOption.clear();
    if (argument.size() <= kMaxOption) {
      for (char c : argument) currentOption.push_back(platform::ToUpperAscii(c));
    }
    return;
  }
  const std::string parameter(argument);
  if (currentOption == "P") {
    if (Net().LoadParameterFile(parameter.c_str())) ++acceptedCount;
  } else if (currentOption == "IP") {
    if (Net().ParseAddress(parameter.c_str())) ++acceptedCount;
  } else {
    LogGeneral("Unknown command line flag -%s\n", currentOption.c_str());
  }
}

void ParseCommandLine(CGameCommandLineInfo& info, const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool isLast = i + 1 == arguments.size();
    // A lone "-" becomes an empty option and clears the current one; an empty argument counts as a
    // parameter.
    if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) {
      info.ParseParam(argument.c_str() + 1, true, isLast);
    } else {
      info.ParseParam(argument.c_str(), false, isLast);
    }
  }
}

bool SetWorkingDirectoryToExecutableFolder() {
  return platform::SetWorkingDirectory(platform::ExecutableFolder());
}

}  // namespace kvz
