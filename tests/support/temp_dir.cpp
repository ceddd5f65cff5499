// Temporary folders and working-folder and settings-folder changes for tests.
#include "support/temp_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/settings.h"
#include "support/build_paths.h"

namespace kvz::test {

namespace fs = std::filesystem;

// mkdtemp creates the folder and replaces the X's in the buffer itself, so the string must be
// writable and holds the real name only afterwards.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kvz-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::Path(std::string_view relative) const {
  std::string rel(relative);
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  return path_ + "/" + rel;
}

void TempDir::Write(std::string_view relative, std::string_view contents) const {
  fs::path p = Path(relative);
  // Existing parent folders are no error, and an existing file is replaced by the truncating open.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::vector<std::string> TempDir::Tree() const {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(path_)) {
    // Cuts off the folder's path and the slash after it.
    const std::string relative = e.path().string().substr(path_.size() + 1);
    // Links must be tested first, because is_directory follows them and would list a link to a
    // folder as a folder.
    if (e.is_symlink()) {
      entries.push_back(relative + "->" + fs::read_symlink(e.path()).string());
    } else if (e.is_directory()) {
      entries.push_back(relative + "/");
    } else {
      entries.push_back(relative + "=" + Read(relative));
    }
  }
  // Directory iteration has no fixed order, so two trees compare reliably only when sorted.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A file that cannot be opened reads as an empty string; Exists tells it from an empty file.
std::string TempDir::Read(std::string_view relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(std::string_view relative) const { return fs::exists(Path(relative)); }

// The old folder is read before the change. If the change throws, the working folder stays as it
// was.
ScopedChdir::ScopedChdir(const std::string& path) : previous_(fs::current_path().string()) {
  fs::current_path(path);
}

// Nested scopes must end in reverse order for the first folder to come back.
ScopedChdir::~ScopedChdir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

// The TempDir base is built first, so path() already names an existing folder here.
ScopedSettingsFolder::ScopedSettingsFolder() {
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    // Copied, because setenv may invalidate the pointer from getenv.
    saved_ = old;
    // Tells a variable set to an empty value from one not set at all, so the destructor can
    // restore either.
    hadSaved_ = true;
  }
  ::setenv("XDG_CONFIG_HOME", path().c_str(), 1);
  platform::ResetSettingsStore();
}

ScopedSettingsFolder::~ScopedSettingsFolder() {
  if (hadSaved_) {
    ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // Runs while the folder still exists, since the TempDir base removes it only after this body.
  platform::ResetSettingsStore();
}

std::string TestOutputDir() {
  std::string dir = kTestOutputDir;
  // A failure is not reported here; it shows when the caller tries to write into the folder.
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

}  // namespace kvz::test
