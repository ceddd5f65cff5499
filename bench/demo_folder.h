// The demo folder of the benchmarks that run the program: written once per benchmark process by
// the mkdemo built beside it, and fresh copies of it for runs that write into their folder.
#pragma once

#include <string>

namespace kvz::bench {

// The demo folder, "" when it cannot be made (no mkdemo beside the benchmarks).
std::string DemoFolder();

// A fresh copy of the demo folder in a folder of its own, removed with the copy.
class DemoCopy {
 public:
  DemoCopy();
  ~DemoCopy();
  DemoCopy(const DemoCopy&) = delete;
  DemoCopy& operator=(const DemoCopy&) = delete;

  bool ok() const { return !path_.empty(); }
  // The copy's folder (the game's folder of a run).
  const std::string& path() const { return path_; }
  // A folder beside the copy for what a run keeps outside the game's folder (its settings).
  const std::string& home() const { return home_; }

 private:
  std::string root_;
  std::string path_;
  std::string home_;
};

}  // namespace kvz::bench
