// A file of a fuzz target's own in a scratch folder under /tmp, for code under test that reads a
// file by name: the folder is made on first use and removed at exit. The working folder stays as
// it is (the fuzzer reads its corpus relative to it).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kvz::fuzz {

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
