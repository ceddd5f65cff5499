// Speed of the create page's map list: 100 multiplayer map descriptions, half in the archive and
// half loose on disk, each found and read (its strings converted) and the names sorted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/map_desc_writer.h"
#include "net/map_description.h"
#include "platform/sys.h"

namespace kvz {
namespace {

void BM_ListHundredMapDescriptions(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "kvz-bench-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so from here on `folder` holds the real name.
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  platform::CreateDirectories("data\\map_desc");
  datakit::ArchiveWriter archive;
  for (int i = 0; i < 100; ++i) {
    datakit::MapDescFile file;
    // Names count down while file numbers count up (map0 is number 99, map99 is number 0), so the
    // files' own order is not the sorted one.
    file.name = datakit::Utf16("Isles of the benchmark number " + std::to_string(99 - i));
    file.mapSet = datakit::Utf16("set" + std::to_string(i));
    file.islands.assign(8, datakit::Utf16("An island with a name of some length"));
    const std::string path = "data\\map_desc\\map" + std::to_string(i) + ".def";
    // Even numbers go into the archive and odd ones to disk, 50 each.
    if (i % 2 == 0) {
      archive.AddFile(path, datakit::MapDescFileBytes(file));
    } else {
      platform::WriteFileAtomic(path, datakit::MapDescFileBytes(file));
    }
  }
  FileSystem().UnmountAll();
  // The archive is written before it is mounted; both paths name the same file, as the temporary
  // folder is the working folder.
  archive.Write(folder + "/data/system.fs");
  FileSystem().Mount("data\\system.fs", 0);
  size_t listed = 0;
  for (auto _ : state) {
    listed = MapDescriptionNames().size();
    benchmark::DoNotOptimize(listed);
  }
  // Reads 100 when the archive and the loose files were both listed in full.
  state.counters["listed"] = static_cast<double>(listed);
  FileSystem().UnmountAll();
  // The archive is unmounted and the old working folder restored before the temporary folder is
  // deleted. A failed delete only sets `ec`, which is ignored.
  std::filesystem::current_path(previous);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ListHundredMapDescriptions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvz
