// A file of a fuzz target's own in a scratch folder, for code under test that reads a file by
// name: the folder is made on first use and removed at exit. The working folder stays as it is
// (the fuzzer reads its corpus relative to it).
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

// Where scratch folders go: the memory file system when there is one, since the code under test
// writes its files safely (each synced to the disk), which on a disk took most of an input's
// time; else the temporary folder.
inline std::filesystem::path ScratchRoot() {
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A scratch folder of a target's own under ScratchRoot(), made by the first call for `prefix` and removed
// when the process ends through exit (as libFuzzer does at its time limit, and the corpus runner
// at the end of main), so that no run leaves a folder behind.
inline const std::string& ScratchFolder(const std::string& prefix) {
  static std::mutex guard;
  static std::deque<std::pair<std::string, std::string>> made;  // prefix, folder; references stay valid
  const std::lock_guard<std::mutex> lock(guard);
  for (const auto& [p, folder] : made) {
    if (p == prefix) return folder;
  }
  std::string pattern = (ScratchRoot() / (prefix + "_XXXXXX")).string();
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
  // A folder of its own under ScratchRoot() whose name begins with `prefix`; `name` the file in it.
  ScratchFile(const std::string& prefix, const std::string& name) {
    std::string pattern = (ScratchRoot() / (prefix + "-XXXXXX")).string();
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
