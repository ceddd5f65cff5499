// Temporary folders for tests, removed with everything in them when the test ends, and scoped
// changes of the working folder (the game reads its data relative to it) and of the settings
// folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvz::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Host path of a file below the folder ('\' in `relative` becomes '/').
  std::string Path(std::string_view relative) const;
  // Writes a file below the folder, creating its parent folders.
  void Write(std::string_view relative, std::string_view contents) const;
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Every entry below the folder, sorted: "sub/" for a folder, "sub/file=contents" for a file,
  // "name->target" for a link; to compare a folder before and after what must not change it.
  std::vector<std::string> Tree() const;

 private:
  std::string path_;
};

// Makes a folder the working folder for its lifetime.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& path);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

// A fresh temporary folder that is the settings store's folder (XDG_CONFIG_HOME) for its
// lifetime; the previous folder comes back afterwards. The store forgets what it loaded both
// times, so every test starts without settings.
class ScopedSettingsFolder : public TempDir {
 public:
  ScopedSettingsFolder();
  ~ScopedSettingsFolder();

 private:
  std::string saved_;
  bool hadSaved_ = false;
};

// The folder where tests leave pictures and other output for people to look at.
std::string TestOutputDir();

}  // namespace kvz::test
