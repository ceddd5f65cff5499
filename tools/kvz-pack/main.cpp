// kvz-pack: builds a game archive from a folder, lists an archive and extracts single files,
// reading through the engine's own packed file system.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/datakit.h"

namespace {

namespace fs = std::filesystem;

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  kvz-pack create ARCHIVE DIR          pack every file below DIR (links to files in it too)\n"
               "  kvz-pack list ARCHIVE                one line per file: NAME<TAB>SIZE (a path held twice\n"
               "                                       is said on standard error)\n"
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

// Mounts the archive; what it left out and the paths it holds more than once are said on
// standard error (the game reads only the last copy of such a path).
int MountFor(kvz::PackedFileSystem& files, const std::string& archive) {
  std::vector<kvz::ArchiveLeftOut> leftOut;
  std::vector<std::pair<std::string, uint32_t>> repeated;
  switch (files.Mount(archive, 0, &leftOut, &repeated)) {
    case kvz::PackedFileSystem::kMountOk:
      for (const kvz::ArchiveLeftOut& r : leftOut) {
        std::fprintf(stderr, "kvz-pack: %s: record %u (\"%s\") names folder %d, which the archive lacks; left out\n",
                     archive.c_str(), r.record, r.name.c_str(), static_cast<int>(r.directoryIndex));
      }
      for (const auto& [path, count] : repeated) {
        std::fprintf(stderr, "kvz-pack: %s holds %s %u times; only the last copy can be read\n", archive.c_str(),
                     path.c_str(), count);
      }
      return 0;
    case kvz::PackedFileSystem::kMountBadVersion:
      return Fail(archive + ": not an archive of version 4096");
    default:
      return Fail(archive + ": cannot be read, or is not an archive or damaged");
  }
}

// Whether `path` is `root` or lies below it (both canonical).
bool Inside(const fs::path& path, const fs::path& root) {
  const std::string p = path.string(), r = root.string();
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/'));
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool ReadHostFile(const fs::path& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Adds every file and folder below `dir` to the writer under its path joined with '\', each file
// in its smallest form. Links are not followed into folders: a link to a regular file inside the
// folder is stored under its own name with its target's bytes; a link that leaves the folder,
// points at a folder or at nothing, a name with "..", an entry that is no file, and a second entry
// whose path differs from an earlier one only in letter case (the game finds names in any case)
// are skipped with a message. False with `error` set when a file cannot be read or a path cannot
// go into an archive at all.
bool AddFolder(kvz::datakit::ArchiveWriter& writer, const std::string& dir, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error = dir + " is not a folder";
    return false;
  }
  const fs::path root = fs::canonical(dir, ec);
  if (ec) {
    error = "cannot resolve " + dir + ": " + ec.message();
    return false;
  }
  // Entries are named by their place below the folder as listed, never through their links.
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::vector<fs::path> entries;
  for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) {
    error = "cannot list " + dir + ": " + ec.message();
    return false;
  }
  std::sort(entries.begin(), entries.end());  // the same folder gives the same archive
  std::unordered_map<std::string, std::string> names;  // lower-cased game path -> as first stored
  std::vector<std::string> skippedFolders;             // their contents go unmentioned
  auto skip = [](const std::string& gamePath, const std::string& why) {
    std::fprintf(stderr, "kvz-pack: skipped '%s': %s\n", gamePath.c_str(), why.c_str());
  };
  for (const fs::path& p : entries) {
    std::string gamePath;
    for (const fs::path& part : p.lexically_relative(base)) {
      const std::string name = part.string();
      if (name.find('\\') != std::string::npos) {
        error = "'" + p.string() + "': names with '\\' cannot be archived";
        return false;
      }
      if (!gamePath.empty()) gamePath += '\\';
      gamePath += name;
    }
    const bool inSkippedFolder = std::any_of(skippedFolders.begin(), skippedFolders.end(), [&](const std::string& f) {
      return gamePath.compare(0, f.size() + 1, f + "\\") == 0;
    });
    if (inSkippedFolder) continue;
    const fs::file_status status = fs::symlink_status(p, ec);
    const bool isFolder = fs::is_directory(status);
    if (gamePath.find("..") != std::string::npos) {
      skip(gamePath, "a name with \"..\"");
      if (isFolder) skippedFolders.push_back(gamePath);
      continue;
    }
    if (gamePath.size() >= static_cast<size_t>(kvz::PackedFileSystem::kMaxPath)) {
      error = "'" + gamePath + "': path of 260 characters or more";
      return false;
    }
    const std::string key = LowerAscii(gamePath);
    if (isFolder) {
      writer.AddDirectory(gamePath);  // folders of one name in two letter cases are one folder
      continue;
    }
    fs::path source = p;
    if (fs::is_symlink(status)) {
      const fs::path target = fs::canonical(p, ec);
      if (ec) {
        skip(gamePath, "a link to nothing");
        continue;
      }
      if (!Inside(target, root)) {
        skip(gamePath, "a link that leaves the folder");
        continue;
      }
      if (fs::is_directory(target, ec)) {
        skip(gamePath, "a link to a folder");
        continue;
      }
      source = target;
    }
    if (!fs::is_regular_file(source, ec)) {
      skip(gamePath, "not a file");
      continue;
    }
    if (const auto it = names.find(key); it != names.end()) {
      skip(gamePath, "the game cannot tell it from '" + it->second + "' (letter case aside)");
      continue;
    }
    std::string data;
    if (!ReadHostFile(source, data)) {
      error = "cannot read " + p.string();
      return false;
    }
    if (!writer.AddFileBest(gamePath, data)) {
      error = "'" + gamePath + "' does not fit into the archive";
      return false;
    }
    names.emplace(key, gamePath);
  }
  return true;
}

int Create(const std::string& archive, const std::string& dir) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(archive, ec);
  const fs::path d = fs::weakly_canonical(dir, ec);
  const std::string ds = d.string() + "/";
  if (a.string().compare(0, ds.size(), ds) == 0) return Fail(archive + " lies inside " + dir + ": it would pack itself");
  kvz::datakit::ArchiveWriter writer;
  std::string error;
  if (!AddFolder(writer, dir, error)) return Fail(error);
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
