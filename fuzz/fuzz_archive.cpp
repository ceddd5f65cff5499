// Fuzz target of the packed archive: the input is written to a temporary file, mounted (twice,
// the second time keeping known entries), enumerated and every file read whole, in pieces and
// after seeks; the input is also unpacked as one raw block into a bounded buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/archive_unpacker.h"
#include "base/packed_file_system.h"

namespace {

// An empty folder of this process: the archive is written there and it is the working folder
// while an input runs, so loose-file lookups see nothing of the folder the fuzzer runs in.
struct WorkFolderHolder {
  WorkFolderHolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvz-fuzz-archive-XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~WorkFolderHolder() {
    if (!path.empty()) ::rmdir(path.c_str());
  }
  std::string path;
};

const std::string& WorkFolder() {
  static const WorkFolderHolder holder;
  return holder.path;
}

// Enters the empty folder for one input; the fuzzer's own relative paths work again afterwards.
class InWorkFolder {
 public:
  InWorkFolder() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) previous_ = buf;
    ok_ = !WorkFolder().empty() && ::chdir(WorkFolder().c_str()) == 0;
  }
  ~InWorkFolder() {
    if (ok_ && !previous_.empty() && ::chdir(previous_.c_str()) != 0) std::abort();
  }
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

void ReadWhole(kvz::PackedFileSystem& files, const std::string& path, uint32_t piece) {
  const int32_t id = files.Open(path, static_cast<int>(piece % 3 == 0 ? 0 : piece));
  if (id == -1) return;
  const int32_t size = files.GetSize(id);
  std::vector<uint8_t> buffer(piece + 1);
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t n = files.Read(id, buffer.data(), piece);
    if (n <= 0) break;
  }
  // Back into the middle and to the end again.
  if (size > 0) {
    files.Seek(id, size / 2, 0);
    files.Read(id, buffer.data(), piece);
    files.Seek(id, -1, 2);
    files.Read(id, buffer.data(), piece);
  }
  files.Close(id);
}

void Walk(kvz::PackedFileSystem& files, uint32_t piece) {
  std::vector<std::string> folders;
  for (const kvz::PackedDirectory& d : files.Directories()) folders.push_back(d.name);
  for (const std::string& folder : folders) {
    std::vector<std::string> names;
    kvz::PackedFileFind* find = nullptr;
    while (files.FindNextFile(folder, "*", &find) && names.size() < 200) names.push_back(find->currentName);
    while (find) files.FindNextFile(folder, "*", &find);  // run the rest so the iterator is freed
    for (const std::string& name : names) ReadWhole(files, folder.empty() ? name : folder + "\\" + name, piece);
    kvz::PackedFileFind* sub = nullptr;
    while (files.FindNextDirectory(folder, "*", &sub)) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The raw block, into a destination with a guard behind it that must stay untouched.
  {
    kvz::ArchiveUnpacker unpacker;
    const uint32_t room = size == 0 ? 0 : static_cast<uint32_t>(data[0]) * 67 % 16385;
    std::vector<uint8_t> out(room + 32, 0x5A);
    const uint32_t n = unpacker.Decode(out.data(), room, data, static_cast<uint32_t>(size));
    if (n > room) __builtin_trap();
    for (size_t k = room; k < out.size(); ++k) {
      if (out[k] != 0x5A) __builtin_trap();
    }
  }

  InWorkFolder in;
  if (!in.ok()) return 0;
  const std::string path = WorkFolder() + "/fuzz.fs";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  kvz::PackedFileSystem files(2);
  const uint32_t piece = size > 1 ? 1 + data[size - 1] * 131u % 20000u : 1000u;
  std::vector<kvz::ArchiveLeftOut> leftOut;
  if (files.Mount(path, 0, &leftOut) == 1) {
    // A left-out record names no folder; its name is one of the archive's names.
    for (const kvz::ArchiveLeftOut& r : leftOut) {
      if (r.directoryIndex >= -1 && r.directoryIndex < static_cast<int>(files.Directories().size()) - 1) {
        __builtin_trap();
      }
    }
    Walk(files, piece);
    files.Mount(path, 1);
    Walk(files, piece / 2 + 1);
  }
  files.UnmountAll();
  std::remove(path.c_str());
  return 0;
}
