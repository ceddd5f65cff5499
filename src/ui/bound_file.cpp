// Bound one-line files; see bound_file.h.
#include "ui/bound_file.h"

#include "base/log_manager.h"
#include "platform/sys.h"

namespace kvz {

bool ConfigFilePath(std::string_view name, std::string& path) {
  const bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos &&
                     name.find('\0') == std::string_view::npos;
  const size_t length = std::string_view(kConfigFolder).size() + 1 + name.size();
  if (!plain || length > kMaxConfigPathLength) {
    LogGeneral("menu: \"%.64s\" is not a file name under %s; not bound\n", std::string(name).c_str(), kConfigFolder);
    return false;
  }
  path = std::string(kConfigFolder) + "\\" + std::string(name);
  return true;
}

std::optional<std::string> ReadBoundLine(const std::string& path) {
  if (!platform::FileExists(path)) platform::WriteFileAtomic(path, "");
  std::string text;
  if (!platform::ReadWholeFile(path, text) || text.empty()) return std::nullopt;
  std::string line = text.substr(0, text.find_first_of(std::string_view("\n\0", 2)));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool WriteBoundFile(const std::string& path, std::string_view text) {
  // A menu showing a value writes it back as it selects it, at every start: a file that holds
  // the text already is left as it is, without a flush to the disk for nothing.
  std::string held;
  if (platform::ReadWholeFile(path, held) && held == text) return true;
  return platform::WriteFileAtomic(path, text);
}

}  // namespace kvz
