// The benchmarks' demo folder and its copies; see demo_folder.h.
#include "demo_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/sys.h"

namespace kvz::bench {

std::string DemoFolder() {
  // The lambda runs once per process, on the first call, and its result is kept: a failed mkdemo
  // leaves "" for every later call, with no second try.
  static const std::string folder = [] {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kvz_bench_demo_" + std::to_string(::getpid()))).string();
    const std::string command = platform::ExecutableFolder() + "/mkdemo " + dir + " > /dev/null";
    return std::system(command.c_str()) == 0 ? dir : std::string();
  }();
  return folder;
}

DemoCopy::DemoCopy() {
  const std::string demo = DemoFolder();
  if (demo.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "kvz_bench_run_XXXXXX").string();
  // mkdtemp replaces the six X's inside pattern itself, so afterwards pattern holds the new
  // folder's real name.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  // Set before the copying, so that the destructor also removes a folder whose filling stopped
  // early.
  root_ = pattern;
  std::error_code ec;
  std::filesystem::copy(demo, root_ + "/game", std::filesystem::copy_options::recursive, ec);
  std::filesystem::create_directories(root_ + "/home", ec);
  if (ec) return;
  path_ = root_ + "/game";
  home_ = root_ + "/home";
}

DemoCopy::~DemoCopy() {
  std::error_code ec;
  // An empty root_ means no folder was made; a failed removal goes into ec, since a destructor
  // must not throw.
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

}  // namespace kvz::bench
