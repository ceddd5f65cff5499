// A file of a fuzz target's own in a scratch folder under /tmp, for code under test that reads a
// file by name: the folder is made on first use and removed at exit. The working folder stays as
// it is (the fuzzer reads its corpus relative to it).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace kvz::fuzz {

// A scratch folder of a target's own under /tmp, made by the first call for `prefix` and removed
// when the process ends through exit (as libFuzzer does at its time limit, and the corpus runner
// at the end of main), so that no run leaves a folder behind.
inline const std::string& ScratchFolder(const std::string& prefix) {
  static std::mutex guard;
  static std::deque<std::pair<std::string, std::string>> made;  // prefix, folder; references stay valid
  const std::lock_guard<std::mutex> lock(guard);
  for (const auto& [p, folder] : made) {
    if (p == prefix) return folder;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  if (made.empty()) {
    std::atexit([] {
      for (const auto& entry : made) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.second, ignored);
      }
    });
  }
  made.emplace_back(prefix, pattern);
  return made.back().second;
}

class ScratchFile {
 public:
  // `pattern` names the folder, ending in "XXXXXX" (mkdtemp); `name` the file in it.
  ScratchFile(std::string pattern, const std::string& name) {
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    path_ = folder_ + "/" + name;
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace kvz::fuzz
