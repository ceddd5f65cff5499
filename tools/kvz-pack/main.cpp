// kvz-pack: builds a game archive from a folder, lists an archive and extracts single files,
// reading through the engine's own packed file system.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/datakit.h"

namespace {

namespace fs = std::filesystem;

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  kvz-pack create ARCHIVE DIR          pack every file below DIR\n"
               "  kvz-pack list ARCHIVE                one line per file: NAME<TAB>SIZE\n"
               "  kvz-pack extract ARCHIVE NAME OUTFILE\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kvz-pack: %s\n", message.c_str());
  return 1;
}

// The engine prefers loose files in the working folder over archived ones, so the archive is
// read from an empty working folder: what comes back is what the archive holds.
class EmptyWorkingFolder {
 public:
  EmptyWorkingFolder() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "kvz-pack-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      folder_ = pattern;
      fs::current_path(folder_);
    }
  }
  ~EmptyWorkingFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  bool ok() const { return !folder_.empty(); }

 private:
  fs::path previous_;
  std::string folder_;
};

int MountFor(kvz::PackedFileSystem& files, const std::string& archive) {
  switch (files.Mount(archive, 0)) {
    case kvz::PackedFileSystem::kMountOk:
      return 0;
    case kvz::PackedFileSystem::kMountBadVersion:
      return Fail(archive + ": not an archive of version 4096");
    default:
      return Fail(archive + ": cannot be read, or is not an archive or damaged");
  }
}

int Create(const std::string& archive, const std::string& dir) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(archive, ec);
  const fs::path d = fs::weakly_canonical(dir, ec);
  const std::string ds = d.string() + "/";
  if (a.string().compare(0, ds.size(), ds) == 0) return Fail(archive + " lies inside " + dir + ": it would pack itself");
  kvz::datakit::ArchiveWriter writer;
  std::string error;
  if (!kvz::datakit::AddHostFolder(writer, dir, &error)) return Fail(error);
  if (!writer.Write(archive, &error)) return Fail(error);
  std::printf("kvz-pack: %zu files written to %s\n", writer.fileCount(), archive.c_str());
  return 0;
}

int List(const std::string& archive) {
  const std::string path = fs::absolute(archive).string();
  EmptyWorkingFolder folder;
  if (!folder.ok()) return Fail("cannot make an empty working folder");
  kvz::PackedFileSystem files;
  if (int r = MountFor(files, path)) return r;
  for (const kvz::PackedDirectory& d : files.Directories()) {
    for (const kvz::PackedFileEntry& f : d.files) {
      const std::string name = d.name.empty() ? f.name : d.name + "\\" + f.name;
      std::printf("%s\t%u\n", name.c_str(), f.unpackedSize);
    }
  }
  return 0;
}

int Extract(const std::string& archive, const std::string& name, const std::string& outFile) {
  const std::string path = fs::absolute(archive).string();
  const fs::path out = fs::absolute(outFile);
  std::string data;
  {
    EmptyWorkingFolder folder;
    if (!folder.ok()) return Fail("cannot make an empty working folder");
    kvz::PackedFileSystem files;
    if (int r = MountFor(files, path)) return r;
    const int32_t id = files.Open(name, 0);
    if (id < 0) {  // -1 is no file; another negative id would be a file on disk, not in the archive
      if (id != -1) files.Close(id);
      return Fail(name + ": not in " + archive);
    }
    const int32_t size = files.GetSize(id);
    data.resize(static_cast<size_t>(size));
    int32_t got = size == 0 ? 0 : files.Read(id, data.data(), static_cast<uint32_t>(size));
    files.Close(id);
    if (got != size) return Fail(name + ": cannot be read, the archive is damaged");
  }
  std::string error;
  if (!kvz::datakit::WriteHostFile(out.string(), data, &error)) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "create" && argc == 4) return Create(argv[2], argv[3]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
  return Usage();
}
