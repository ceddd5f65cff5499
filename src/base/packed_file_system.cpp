// The packed file system: mounting of archives (every number checked before the tree changes),
// the case-insensitive folder tree with loose-file override, streams over archived and loose
// files, and the two-phase enumeration (archive, then disk).
#include "base/packed_file_system.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace kvz {

namespace {

// An archive ends with a 4-byte word giving the offset of its 24-byte header. After the header
// come the folder names, the file names and one 20-byte record per file, and this directory must
// end before that last word.
constexpr uint32_t kTrailerSize = 4;
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kRecordSize = 20;
constexpr uint32_t kBlockEntrySize = 8;
// Stream ids come in two kinds, told apart by the sign: with this bit set the id is negative and
// the low 31 bits are the descriptor of a loose file, without it the id names an archived stream.
// Descriptor 5 becomes 0x80000005.
constexpr uint32_t kLooseBit = 0x80000000u;
constexpr uint32_t kMaxFileLength = 0x7FFFFFFF;  // results are 32-bit signed
constexpr size_t kMaxArchives = 32767;           // archive indexes are 16-bit
constexpr uint32_t kMaxStreamBuffer = 65535;
constexpr uint32_t kTableBatch = 64;             // block-table entries read at once
// A read shorter than this takes this much of the archive from its offset on (ReadAt). A start's
// 2,800 reads of the archive (half of them an 8-byte block-table entry) came to about 210.
constexpr uint32_t kReadAheadBytes = 16384;

// A method other than 2 or 3 has block size 0 and so counts as stored, which means an unknown
// method number is read as plain bytes rather than refused.
uint32_t BlockSizeOf(uint16_t method) { return method == 2 ? 4096u : method == 3 ? 16384u : 0u; }
bool IsPacked(uint16_t method) { return BlockSizeOf(method) != 0; }
// A block that packs worst grows by one flag byte per eight bytes; anything far beyond that is
// not a block of this file.
constexpr uint32_t MaxPackedLength(uint32_t blockSize) { return 2 * blockSize + 64; }
// Room for the worst block of the larger size: 2 * 16384 + 64 = 32832 bytes. The buffer is shared
// by the streams of a file system, as is the unpacker, so two threads must not unpack through the
// same one at once.
constexpr uint32_t kScratchSize = MaxPackedLength(16384);

// Little-endian whatever the host is: bytes 01 02 00 00 give 513. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = platform::ToLowerAscii(c);
  return out;
}

// The size a stream reads up to: the unpacked size of packed files, the stored size otherwise
// (GetSize still reports the unpacked size of a stored file whose two sizes differ).
uint32_t StreamSize(const PackedFileEntry& e) { return IsPacked(e.method) ? e.unpackedSize : e.storedSize; }

// Closes the descriptor on each of Mount's many early returns. Do not copy one, since both copies
// would close the same descriptor.
struct FdGuard {
  int fd;
  ~FdGuard() { platform::CloseFile(fd); }
};

// A short read counts as failure, so a caller that gets true can use the whole buffer.
bool ReadExact(int fd, uint64_t offset, void* destination, uint64_t length) {
  if (platform::SeekFile(fd, static_cast<int64_t>(offset), 0) != static_cast<int64_t>(offset)) return false;
  return platform::ReadFile(fd, destination, length) == static_cast<int64_t>(length);
}

// Splits a block of zero-terminated names: exactly `count` names, each shorter than a path may
// be; after the last one only zero bytes (padding) may follow.
bool SplitNames(const uint8_t* block, uint32_t size, uint32_t count, std::vector<std::string>& names) {
  names.clear();
  // A name takes at least its zero byte, so the block size bounds the count. Without that bound a
  // false count in the file could ask for a huge allocation before the loop finds the block too
  // short.
  names.reserve(std::min(count, size));
  uint32_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The test on pos comes first because the last name may end exactly at the block's end, and
    // then nothing is left to search. With a count of 2, the bytes "a", 0, "b", 0, 0 give "a" and
    // "b", and the fifth byte passes as padding.
    const void* zero = pos < size ? std::memchr(block + pos, 0, size - pos) : nullptr;
    if (!zero) return false;
    const uint32_t end = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - block);
    if (end - pos >= static_cast<uint32_t>(PackedFileSystem::kMaxPath)) return false;
    names.emplace_back(reinterpret_cast<const char*>(block + pos), end - pos);
    pos = end + 1;
  }
  for (; pos < size; ++pos) {
    if (block[pos] != 0) return false;
  }
  return true;
}

// Which archive files have a loose copy on disk. Each folder is listed once per mount instead of
// probing the disk for every file, which keeps mounting a large archive cheap.
class LooseFileIndex {
 public:
  // The cache key is lower-cased, but the disk is listed under the first spelling asked for. A
  // folder that yields no files is cached as an empty set, so it too is not listed again.
  bool Has(const std::string& folder, const std::string& name) {
    std::string key = Lower(folder);
    auto it = folders_.find(key);
    if (it == folders_.end()) it = folders_.emplace(std::move(key), List(folder)).first;
    return it->second.count(Lower(name)) != 0;
  }

 private:
  static std::unordered_set<std::string> List(const std::string& folder) {
    std::unordered_set<std::string> names;
    platform::DiskFind find;
    platform::FindEntry e;
    // The top folder has an empty name and needs the bare "*", as "\*" would name a different
    // place.
    for (bool ok = find.Start(folder.empty() ? std::string("*") : folder + "\\*", e); ok; ok = find.Next(e)) {
      if (!e.isDirectory) names.insert(Lower(e.name));
    }
    return names;
  }
  std::unordered_map<std::string, std::unordered_set<std::string>> folders_;
};

// Folds the folder part of a path: a '\' at the very start of the output is dropped, and each
// "\.." removes the last folder already copied, never going above the top.
std::string FoldDirectory(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      // The two dots must be a whole path part, so "\..x" is kept as an ordinary name. For
      // "a\b\..\c" the output "a\b" is cut back to "a" and reading goes on at the '\' before "c",
      // giving "a\c". A text that starts with ".." has no '\' before it and keeps those dots.
      if (text.substr(i + 1, 2) == ".." && (i + 3 == text.size() || text[i + 3] == '\\')) {
        const size_t cut = out.rfind('\\');
        out.erase(cut == std::string::npos ? 0 : cut);
        i += 3;
        continue;
      }
      // This also covers a '\' left over once ".." has emptied the output: "a\..\c" becomes "c",
      // not "\c", which would match no folder of the tree.
      if (out.empty()) {
        ++i;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// A path as the game writes it: '/' read as '\', and the text ends at an embedded zero as it
// would for a C string.
std::string GamePath(std::string_view path) {
  // With no zero in the path, find gives npos and substr then takes the whole text.
  const size_t zero = path.find('\0');
  std::string out(path.substr(0, zero));
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// The folder argument of the enumeration calls, folded like the folder part of a path.
std::string FolderKey(std::string_view folder) {
  // Both ends are trimmed so that "\data\", "data/" and "data" give the same key. The top folder,
  // whether written "" or "\", gives the empty key under which MergeArchive stores it.
  std::string t = GamePath(folder);
  while (!t.empty() && t.back() == '\\') t.pop_back();
  if (!t.empty() && t[0] == '\\') t.erase(0, 1);
  return FoldDirectory(t);
}

std::string JoinPath(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "\\" + std::string(name);
}

// The disk phase of both enumerations: the next entry of the disk search that `wanted` accepts.
// At the end the iterator is freed and the caller's pointer nulled.
template <class Wanted>
bool NextDiskEntry(PackedFileFind** iterator, const std::string& folder, std::string_view pattern, Wanted wanted) {
  // The search state lives in the iterator, so each call goes on where the last one stopped. The
  // first call starts the disk search and later ones advance it. An empty pattern starts no search
  // and ends the enumeration at once.
  PackedFileFind* f = *iterator;
  platform::FindEntry e;
  bool ok;
  if (!f->diskStarted) {
    f->diskStarted = true;
    ok = !pattern.empty() && f->disk.Start(JoinPath(folder, pattern), e);
  } else {
    ok = f->disk.Next(e);
  }
  for (; ok; ok = f->disk.Next(e)) {
    if (wanted(e)) {
      f->currentName = e.name;
      return true;
    }
  }
  // The caller has nothing to free after a false result, and a further call with the nulled
  // pointer begins a new enumeration.
  delete f;
  *iterator = nullptr;
  return false;
}

// Only the upper end is limited, as callers sort out negative results first. A loose file of
// 3,000,000,000 bytes reports 2147483647 instead of turning negative and reading as a failure.
int32_t Clamp32(int64_t v) {
  return v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

}  // namespace

// The name points into Mount's list of file names, so that list must neither change nor go away
// while these are in use.
struct PackedFileSystem::MountedFile {
  ArchiveFileRecord record;
  const std::string* name = nullptr;
};

// A pool size of 1 or less is replaced by 4, while 2 and up are taken as given. The value -1 marks
// a free place in the pool.
PackedFileSystem::PackedFileSystem(int handlePoolSize)
    : pool_(static_cast<size_t>(handlePoolSize <= 1 ? 4 : handlePoolSize), -1),
      packedScratch_(new uint8_t[kScratchSize]) {}

PackedFileSystem::~PackedFileSystem() { UnmountAll(); }

// ---------------------------------------------------------------- mounting

int PackedFileSystem::Mount(std::string_view archivePath, uint32_t flags, std::vector<ArchiveLeftOut>* leftOut,
                            std::vector<std::pair<std::string, uint32_t>>* repeated) {
  // Both lists are emptied before the first check, so a failed mount does not leave the results of
  // an earlier one in them.
  if (leftOut) leftOut->clear();
  if (repeated) repeated->clear();
  const std::string path(archivePath);
  const int fd = platform::OpenFileRead(path);
  if (fd < 0) return kMountCannotRead;
  FdGuard guard{fd};
  const int64_t fileSize = platform::FileSize(fd);
  if (fileSize < static_cast<int64_t>(kTrailerSize + kHeaderSize)) return kMountCannotRead;

  uint8_t word[4];
  // The directory is found from the back: the last word gives the header's offset. The sums that
  // follow are made in 64 bits, because an offset near 4 GB would wrap in 32 and pass the range
  // checks.
  if (!ReadExact(fd, static_cast<uint64_t>(fileSize) - kTrailerSize, word, 4)) return kMountCannotRead;
  const uint64_t headerOffset = ReadU32(word);
  const uint64_t directoryEnd = static_cast<uint64_t>(fileSize) - kTrailerSize;
  if (headerOffset + kHeaderSize > directoryEnd) return kMountCannotRead;
  uint8_t header[kHeaderSize];
  if (!ReadExact(fd, headerOffset, header, kHeaderSize)) return kMountCannotRead;
  if (ReadU32(header + 4) != kArchiveVersion) return kMountBadVersion;
  const uint32_t directoryBlock = ReadU32(header + 8);
  const uint32_t directoryCount = ReadU32(header + 12);
  const uint32_t nameBlock = ReadU32(header + 16);
  const uint32_t fileCount = ReadU32(header + 20);
  const uint64_t bodySize =
      uint64_t{directoryBlock} + uint64_t{nameBlock} + uint64_t{fileCount} * kRecordSize;
  if (headerOffset + kHeaderSize + bodySize > directoryEnd) return kMountCannotRead;
  // The new archive's index will be the present count, and it has to fit the signed 16 bits of an
  // entry's archiveIndex.
  if (archives_.size() >= kMaxArchives) return kMountCannotRead;

  // Everything below is bounded by the size of the file itself.
  std::vector<uint8_t> body(static_cast<size_t>(bodySize));
  if (bodySize > 0 && !ReadExact(fd, headerOffset + kHeaderSize, body.data(), bodySize)) return kMountCannotRead;
  std::vector<std::string> directoryNames;
  std::vector<std::string> fileNames;
  if (!SplitNames(body.data(), directoryBlock, directoryCount, directoryNames)) return kMountCannotRead;
  if (!SplitNames(body.data() + directoryBlock, nameBlock, fileCount, fileNames)) return kMountCannotRead;

  std::vector<MountedFile> files;
  files.reserve(fileCount);
  std::vector<ArchiveLeftOut> left;
  const uint8_t* table = body.data() + directoryBlock + nameBlock;
  for (uint32_t i = 0; i < fileCount; ++i) {
    const uint8_t* r = table + size_t{i} * kRecordSize;
    ArchiveFileRecord rec;
    rec.dataOffset = ReadU32(r);
    rec.storedSize = ReadU32(r + 4);
    rec.unpackedSize = ReadU32(r + 8);
    // The 16 bits are read as signed, so 0xFFFF is -1, which stands for the top folder. That is
    // why the range check below starts at -1.
    rec.directoryIndex = static_cast<int16_t>(ReadU16(r + 12));
    rec.method = ReadU16(r + 16);
    // Files are gathered folder by folder, so a record naming no folder belongs to none: it is
    // left out and the rest of the archive mounts. Its other fields are never used.
    if (rec.directoryIndex < -1 || rec.directoryIndex >= static_cast<int64_t>(directoryCount)) {
      left.push_back(ArchiveLeftOut{i, fileNames[i], rec.directoryIndex});
      continue;
    }
    // With this check made at mount time, the read paths can add offsets inside the stored size
    // without testing against the archive's end again.
    if (uint64_t{rec.dataOffset} + rec.storedSize > static_cast<uint64_t>(fileSize)) return kMountCannotRead;
    if (rec.unpackedSize > kMaxFileLength) return kMountCannotRead;
    if (IsPacked(rec.method)) {
      const uint32_t b = BlockSizeOf(rec.method);
      // The count is rounded up, since the last block may be partial: 10000 bytes in blocks of
      // 4096 make (10000 + 4095) / 4096 = 3 blocks. Their 8-byte table entries open the stored
      // data, so at least 24 bytes must be stored.
      const uint64_t blocks = (uint64_t{rec.unpackedSize} + b - 1) / b;
      if (blocks * kBlockEntrySize > rec.storedSize) return kMountCannotRead;
    } else if (rec.storedSize > kMaxFileLength) {
      // A stored file reads up to its stored size (its unpacked size is only what GetSize
      // reports), so that size must fit the 32-bit results too.
      return kMountCannotRead;
    }
    files.push_back(MountedFile{rec, &fileNames[i]});
  }

  if (repeated) ListRepeatedPaths(directoryNames, files, *repeated);

  // The archive is consistent: only now does anything change. Reads reopen it by this path
  // through the handle pool, so keep it independent of later changes of the working folder.
  std::string hostPath = platform::ResolvePath(path);
  // A relative path would point elsewhere once the working folder changed, and GetArchiveHandle
  // may open the archive long after this call.
  if (!hostPath.empty() && hostPath[0] != '/') hostPath = platform::WorkingDirectory() + "/" + hostPath;
  Archive archive;
  archive.path = std::move(hostPath);
  archives_.push_back(std::move(archive));
  // The archive is added before the merge because its entries are given its index. Sorting comes
  // last, as the merge's maps hold positions that sorting would change.
  MergeArchive(directoryNames, files, static_cast<int16_t>(archives_.size() - 1), flags);
  SortEntries();
  if (leftOut) *leftOut = std::move(left);
  return kMountOk;
}

void PackedFileSystem::ListRepeatedPaths(const std::vector<std::string>& directoryNames,
                                         const std::vector<MountedFile>& files,
                                         std::vector<std::pair<std::string, uint32_t>>& repeated) {
  // Positions are kept instead of pointers because `paths` moves its elements as it grows. Paths
  // are compared without regard to case but reported in their first spelling and order:
  // "Data\A.txt" followed by "data\a.txt" gives "Data\A.txt" with a count of 2.
  std::unordered_map<std::string, size_t> seen;  // lower-cased path -> its place in `paths`
  std::vector<std::pair<std::string, uint32_t>> paths;
  for (const MountedFile& f : files) {
    const int16_t d = f.record.directoryIndex;
    const std::string path = d < 0 ? *f.name : directoryNames[static_cast<size_t>(d)] + "\\" + *f.name;
    const auto [at, added] = seen.emplace(Lower(path), paths.size());
    if (added) {
      paths.emplace_back(path, 1);
    } else {
      ++paths[at->second].second;
    }
  }
  for (auto& p : paths) {
    if (p.second > 1) repeated.push_back(std::move(p));
  }
}

void PackedFileSystem::MergeArchive(const std::vector<std::string>& directoryNames,
                                    const std::vector<MountedFile>& files, int16_t archiveIndex, uint32_t flags) {
  // Entries are matched by lower-cased path, and a repeated path updates the entry in place. By
  // default the later record wins, across archives and within one. With bit 0 of the flags the
  // first wins and keeps its archive index as well, including an earlier decision for the loose
  // copy.
  LooseFileIndex loose;
  // Name maps for the merge, so a large archive merges in linear time.
  std::unordered_map<std::string, size_t> directoryMap;
  for (size_t i = 0; i < directories_.size(); ++i) directoryMap.emplace(Lower(directories_[i].name), i);
  std::unordered_map<size_t, std::unordered_map<std::string, size_t>> fileMaps;

  // Returns a position, not a reference, because adding a folder may move the whole list.
  // Appending breaks the sorted order, so the flag is cleared and lookups scan until SortEntries
  // has run.
  auto addDirectory = [&](const std::string& name) {
    std::string key = Lower(name);
    auto it = directoryMap.find(key);
    if (it != directoryMap.end()) return it->second;
    directoriesSorted_ = false;
    PackedDirectory d;
    d.name = name;
    directories_.push_back(std::move(d));
    directoryMap.emplace(std::move(key), directories_.size() - 1);
    return directories_.size() - 1;
  };
  auto addFile = [&](size_t dirIndex, const MountedFile& f) {
    PackedDirectory& dir = directories_[dirIndex];
    auto mapIt = fileMaps.find(dirIndex);
    // The map of a folder's files is built when the merge first touches that folder, so folders
    // this archive adds nothing to cost no work beyond their own name.
    if (mapIt == fileMaps.end()) {
      mapIt = fileMaps.emplace(dirIndex, std::unordered_map<std::string, size_t>()).first;
      for (size_t i = 0; i < dir.files.size(); ++i) mapIt->second.emplace(Lower(dir.files[i].name), i);
    }
    std::string key = Lower(*f.name);
    PackedFileEntry* e;
    auto found = mapIt->second.find(key);
    if (found != mapIt->second.end()) {
      if (flags & 1) return;  // the entry known before wins
      e = &dir.files[found->second];
    } else {
      // Bit 0 of a folder's flags says that its files are sorted. It must be cleared before a name
      // is appended, or FindFileEntry would run a binary search over an unsorted list.
      dir.flags &= static_cast<uint8_t>(~1u);
      dir.files.emplace_back();
      e = &dir.files.back();
      e->name = *f.name;
      mapIt->second.emplace(std::move(key), dir.files.size() - 1);
    }
    e->dataOffset = f.record.dataOffset;
    e->storedSize = f.record.storedSize;
    e->unpackedSize = f.record.unpackedSize;
    e->method = f.record.method;
    e->archiveIndex = archiveIndex;
    // A file on disk under the same path overrides the archive. The check is made at mount time,
    // so a loose copy that appears later does not take over an entry already marked as archived.
    if (loose.Has(dir.name, e->name)) e->archiveIndex = kLooseFile;
  };

  // The buckets are shifted by one so that index -1, the top folder, lands in bucket 0 and folder
  // d in bucket d + 1. The top folder and folders without files are added too, which lets the
  // enumeration list empty folders.
  std::vector<std::vector<const MountedFile*>> byDirectory(directoryNames.size() + 1);
  for (const MountedFile& f : files) byDirectory[static_cast<size_t>(f.record.directoryIndex + 1)].push_back(&f);
  const size_t root = addDirectory(std::string());
  for (const MountedFile* f : byDirectory[0]) addFile(root, *f);
  for (size_t d = 0; d < directoryNames.size(); ++d) {
    const size_t index = addDirectory(directoryNames[d]);
    for (const MountedFile* f : byDirectory[d + 1]) addFile(index, *f);
  }
}

// The lookups search these lists with StrCmpI, so the order LessI gives must agree with it.
// Sorting changes the positions of folders and files, and only lists marked unsorted are sorted
// again.
void PackedFileSystem::SortEntries() {
  if (!directoriesSorted_) {
    std::sort(directories_.begin(), directories_.end(),
              [](const PackedDirectory& a, const PackedDirectory& b) { return platform::LessI(a.name, b.name); });
    directoriesSorted_ = true;
  }
  for (PackedDirectory& d : directories_) {
    if (!(d.flags & 1)) {
      std::sort(d.files.begin(), d.files.end(),
                [](const PackedFileEntry& a, const PackedFileEntry& b) { return platform::LessI(a.name, b.name); });
      d.files.shrink_to_fit();
      d.flags |= 1;
    }
  }
}

// Open streams and loose files end here too, not just the archives. Ids handed out earlier must
// not be used afterwards: numbering restarts at 0, so an old id could name a new stream.
void PackedFileSystem::UnmountAll() {
  for (Archive& a : archives_) platform::CloseFile(a.handle);
  archives_.clear();
  std::fill(pool_.begin(), pool_.end(), -1);
  directories_.clear();
  directoriesSorted_ = false;
  for (auto& chain : chains_) chain.clear();
  for (int fd : looseFiles_) platform::CloseFile(fd);
  looseFiles_.clear();
  nextStreamId_ = 0;
}

// ---------------------------------------------------------------- lookups

bool PackedFileSystem::SplitPath(std::string_view path, std::string& directory, std::string& name) {
  std::string t = GamePath(path);
  if (t.size() >= static_cast<size_t>(kMaxPath)) return false;
  if (!t.empty() && t[0] == '\\') t.erase(0, 1);
  if (t.empty() || t.back() == '\\') return false;
  const size_t last = t.rfind('\\');
  if (last == std::string::npos) {
    directory.clear();
    name = t;
    return true;
  }
  name = t.substr(last + 1);
  directory = FoldDirectory(std::string_view(t).substr(0, last));
  return true;
}

int PackedFileSystem::FindDirectoryIndex(std::string_view name) const {
  if (directoriesSorted_) {
    auto it = std::lower_bound(directories_.begin(), directories_.end(), name,
                               [](const PackedDirectory& d, std::string_view n) { return platform::StrCmpI(d.name, n) < 0; });
    if (it != directories_.end() && platform::EqualsI(it->name, name)) return static_cast<int>(it - directories_.begin());
    return -1;
  }
  for (size_t i = 0; i < directories_.size(); ++i) {
    if (platform::EqualsI(directories_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// The returned pointer leads into the folder's list and holds until the next mount or unmount.
// Open copies the entry into its stream for that reason.
const PackedFileEntry* PackedFileSystem::FindFileEntry(const PackedDirectory& directory, std::string_view name) {
  const auto& files = directory.files;
  if (directory.flags & 1) {
    auto it = std::lower_bound(files.begin(), files.end(), name,
                               [](const PackedFileEntry& e, std::string_view n) { return platform::StrCmpI(e.name, n) < 0; });
    return it != files.end() && platform::EqualsI(it->name, name) ? &*it : nullptr;
  }
  for (const PackedFileEntry& e : files) {
    if (platform::EqualsI(e.name, name)) return &e;
  }
  return nullptr;
}

const PackedFileEntry* PackedFileSystem::Lookup(const std::string& directory, const std::string& name) const {
  const int d = FindDirectoryIndex(directory);
  return d < 0 ? nullptr : FindFileEntry(directories_[static_cast<size_t>(d)], name);
}

// ---------------------------------------------------------------- streams

PackedFileSystem::Stream* PackedFileSystem::FindStream(int32_t id) {
  if (id < 0) return nullptr;
  for (auto& s : chains_[id % 100]) {
    if (s->id == id) return s.get();
  }
  return nullptr;
}

// The descriptor must be on the list of those opened here, so a made-up or already closed id does
// not reach some other file the program has open.
int PackedFileSystem::LooseDescriptor(int32_t id) const {
  const int fd = static_cast<int>(static_cast<uint32_t>(id) & ~kLooseBit);
  return std::find(looseFiles_.begin(), looseFiles_.end(), fd) != looseFiles_.end() ? fd : -1;
}

int32_t PackedFileSystem::OpenLoose(const std::string& path) {
  const int fd = platform::OpenFileRead(path);
  if (fd < 0) return -1;
  const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(fd) | kLooseBit);
  if (id == -1) {  // a descriptor that would read as failure
    platform::CloseFile(fd);
    return -1;
  }
  looseFiles_.push_back(fd);
  return id;
}

// Tries the loose copy marked at mount, then the archived entry, then the caller's own path on
// disk. An archived open touches no file: a missing archive shows up at the first Read as -1. A
// path SplitPath refuses fails without a look at the disk.
int32_t PackedFileSystem::Open(std::string_view path, int bufferSize) {
  std::string directory, name;
  if (!SplitPath(path, directory, name)) return -1;
  const PackedFileEntry* e = Lookup(directory, name);
  if (e && e->archiveIndex == kLooseFile) {
    // The loose copy was found under the folded path at mount time; the caller's spelling may
    // not name it on disk (a leading '\', or ".." through folders that do not exist).
    const int32_t id = OpenLoose(JoinPath(directory, name));
    if (id != -1) return id;
  } else if (e) {
    auto s = std::make_unique<Stream>();
    s->entry = *e;
    // A packed file needs a buffer of exactly one block, so the caller's size counts for stored
    // files alone. A stored file with size 0 gets no buffer and is read straight into the
    // destination.
    uint32_t b = BlockSizeOf(e->method);
    if (b == 0 && bufferSize > 0) b = std::min(static_cast<uint32_t>(bufferSize), kMaxStreamBuffer);
    s->bufferSize = b;
    if (b) s->buffer.reset(new uint8_t[b]);
    int32_t id;
    // Ids run from 0 to 0x7FFFFFFF and then start over, which keeps them clear of the negative
    // loose ids. After such a restart a number may still be in use, so taken ones are skipped.
    do {
      id = nextStreamId_;
      nextStreamId_ = static_cast<int32_t>((static_cast<uint32_t>(nextStreamId_) + 1) & 0x7FFFFFFFu);
    } while (FindStream(id));
    s->id = id;
    chains_[id % 100].push_back(std::move(s));
    return id;
  }
  return OpenLoose(std::string(path.substr(0, path.find('\0'))));
}

// Expects the archive's handle to be open, which GetArchiveHandle sees to. Small reads fill a
// window of the archive and are served from it, while reads of kReadAheadBytes or more go directly
// to the destination and leave the window as it was.
bool PackedFileSystem::ReadAt(Archive& archive, uint64_t offset, void* destination, uint32_t length) {
  if (length == 0) return true;
  // The distance is compared with the window's size first so that the subtraction after it cannot
  // wrap. With a window of 16384 bytes from 1000, a read of 400 at 17000 finds 384 bytes left and
  // refills the window from 17000.
  if (offset >= archive.aheadStart && offset - archive.aheadStart <= archive.aheadSize &&
      length <= archive.aheadSize - (offset - archive.aheadStart)) {
    std::memcpy(destination, archive.ahead.get() + (offset - archive.aheadStart), length);
    return true;
  }
  const bool ahead = length < kReadAheadBytes;
  if (ahead && !archive.ahead) archive.ahead.reset(new uint8_t[kReadAheadBytes]);
  if (archive.filePos != static_cast<int64_t>(offset)) {
    if (platform::SeekFile(archive.handle, static_cast<int64_t>(offset), 0) != static_cast<int64_t>(offset)) {
      // An unknown position is stored as -1, which no offset equals, so the next read is forced to
      // seek.
      archive.filePos = -1;
      return false;
    }
  }
  const int64_t got = platform::ReadFile(archive.handle, ahead ? archive.ahead.get() : destination,
                                         ahead ? kReadAheadBytes : length);
  if (got < 0) {
    archive.filePos = -1;
    // The failed read may have overwritten part of the window's buffer, so its old contents must
    // no longer be served.
    if (ahead) archive.aheadSize = 0;
    return false;
  }
  archive.filePos = static_cast<int64_t>(offset) + got;
  if (!ahead) return got == static_cast<int64_t>(length);
  // Near the archive's end the window is shorter; what it holds is kept either way.
  archive.aheadStart = offset;
  archive.aheadSize = static_cast<uint32_t>(got);
  if (got < static_cast<int64_t>(length)) return false;
  std::memcpy(destination, archive.ahead.get(), length);
  return true;
}

// A table entry holds the block's offset, counted from the start of the file's stored data, and
// its packed length. The length is checked against the block size before anything is read, which
// keeps the read within the scratch buffer. A block that does not unpack to exactly the expected
// size fails.
bool PackedFileSystem::UnpackBlock(Archive& archive, const PackedFileEntry& entry, const uint8_t* tableEntry,
                                   uint8_t* destination, uint32_t expected) {
  const uint32_t offset = ReadU32(tableEntry);
  const uint32_t length = ReadU32(tableEntry + 4);
  if (length > MaxPackedLength(BlockSizeOf(entry.method))) return false;
  if (uint64_t{offset} + length > entry.storedSize) return false;
  if (!ReadAt(archive, uint64_t{entry.dataOffset} + offset, packedScratch_.get(), length)) return false;
  const uint32_t got = unpacker_.Decode(destination, expected, packedScratch_.get(), length);
  return got == expected && !unpacker_.Overflowed();
}

bool PackedFileSystem::LoadBlock(Archive& archive, Stream& stream, uint32_t block) {
  const PackedFileEntry& e = stream.entry;
  const uint32_t b = stream.bufferSize;
  const uint64_t start = uint64_t{block} * b;
  const uint32_t size = StreamSize(e);
  // Clearing the mark first means that a load that fails halfway cannot leave a spoilt buffer that
  // still passes for a cached block.
  stream.cachedBlock = -1;  // the buffer is about to change
  if (start >= size) return false;
  // The last block may be shorter: a file of 10000 bytes in blocks of 4096 has its third block at
  // 8192, with 1808 bytes to come.
  const uint32_t expected = static_cast<uint32_t>(std::min<uint64_t>(b, size - start));
  if (IsPacked(e.method)) {
    uint8_t tableEntry[kBlockEntrySize];
    if (!ReadAt(archive, uint64_t{e.dataOffset} + uint64_t{block} * kBlockEntrySize, tableEntry, kBlockEntrySize)) {
      return false;
    }
    if (!UnpackBlock(archive, e, tableEntry, stream.buffer.get(), expected)) return false;
  } else if (!ReadAt(archive, uint64_t{e.dataOffset} + start, stream.buffer.get(), expected)) {
    // Only the bytes of this file: the last block of a stored file ends with the file.
    return false;
  }
  stream.cachedBlock = static_cast<int32_t>(block);
  return true;
}

// Callers pass only blocks that lie wholly inside the file, so each must unpack to the full block
// size. Packed data has its table entries read 64 at a time, while stored data needs just one read
// for the whole run.
bool PackedFileSystem::ReadWholeBlocks(Archive& archive, Stream& stream, uint32_t firstBlock, uint32_t count,
                                       uint8_t* destination) {
  const PackedFileEntry& e = stream.entry;
  const uint32_t b = stream.bufferSize;
  if (!IsPacked(e.method)) {
    return ReadAt(archive, uint64_t{e.dataOffset} + uint64_t{firstBlock} * b, destination, count * b);
  }
  uint8_t table[kTableBatch * kBlockEntrySize];
  for (uint32_t done = 0; done < count;) {
    const uint32_t batch = std::min(count - done, kTableBatch);
    if (!ReadAt(archive, uint64_t{e.dataOffset} + uint64_t{firstBlock + done} * kBlockEntrySize, table,
                batch * kBlockEntrySize)) {
      return false;
    }
    for (uint32_t j = 0; j < batch; ++j) {
      if (!UnpackBlock(archive, e, table + j * kBlockEntrySize, destination + size_t{done + j} * b, b)) return false;
    }
    done += batch;
  }
  return true;
}

// Returns the bytes read, -1 on failure, or -2 at the end, and also -2 for a length of 0. The
// position moves only on success, so after a failure the destination may be partly filled while
// the stream stands where it was.
int32_t PackedFileSystem::ReadArchived(Stream& s, uint8_t* destination, uint32_t length) {
  const int handle = GetArchiveHandle(s.entry.archiveIndex);
  if (handle < 0) return -1;
  Archive& archive = archives_[static_cast<size_t>(s.entry.archiveIndex)];
  const uint32_t size = StreamSize(s.entry);
  if (s.position >= size) return -2;
  uint32_t n = std::min({length, size - s.position, kMaxFileLength});
  if (n == 0) return -2;

  if (s.bufferSize == 0) {
    if (!ReadAt(archive, uint64_t{s.entry.dataOffset} + s.position, destination, n)) return -1;
    s.position += n;
    return static_cast<int32_t>(n);
  }

  const uint32_t b = s.bufferSize;
  const uint32_t g = s.position / b;
  uint32_t h = 0;
  // A block is loaded here only when the read starts inside it. A start on a block's edge can go
  // directly to the destination if enough is asked for.
  if (s.cachedBlock != static_cast<int32_t>(g) && s.position % b != 0) {
    if (!LoadBlock(archive, s, g)) return -1;
  }
  // Example with b = 4096, position 5000 and n = 10000: block 1 gives 3192 bytes from offset 904,
  // block 2 goes whole to the destination, and the last 2712 bytes come from block 3, which stays
  // cached for the next read.
  if (s.cachedBlock == static_cast<int32_t>(g)) {
    const uint32_t p = s.position - g * b;
    const uint32_t here = b - p;
    // In the file's last block the buffer may be only partly valid, but n was cut to what the file
    // has left, so the copy stays within the valid part.
    if (here >= n) {
      std::memcpy(destination, s.buffer.get() + p, n);
      s.position += n;
      return static_cast<int32_t>(n);
    }
    std::memcpy(destination, s.buffer.get() + p, here);
    h = here;
    n -= here;
  }
  // Whole blocks go straight into the destination, without the stream's buffer.
  const uint32_t whole = n / b;
  if (whole > 0) {
    if (!ReadWholeBlocks(archive, s, (s.position + h) / b, whole, destination + h)) return -1;
    h += whole * b;
    n -= whole * b;
  }
  if (n > 0) {
    if (!LoadBlock(archive, s, (s.position + h) / b)) return -1;
    std::memcpy(destination + h, s.buffer.get(), n);
    h += n;
  }
  s.position += h;
  return static_cast<int32_t>(h);
}

int32_t PackedFileSystem::Read(int32_t id, void* destination, uint32_t length) {
  if (id == -1) return -1;
  if (id < 0) {
    const int fd = LooseDescriptor(id);
    if (fd < 0) return -1;
    const int64_t got = platform::ReadFile(fd, destination, std::min(length, kMaxFileLength));
    return got < 0 ? -1 : static_cast<int32_t>(got);
  }
  Stream* s = FindStream(id);
  if (!s) return -1;
  return ReadArchived(*s, static_cast<uint8_t*>(destination), length);
}

int32_t PackedFileSystem::Seek(int32_t id, int32_t offset, int origin) {
  if (id == -1) return -1;
  if (id < 0) {
    const int fd = LooseDescriptor(id);
    if (fd < 0) return -1;
    const int64_t r = platform::SeekFile(fd, offset, origin);
    return r < 0 ? -1 : Clamp32(r);
  }
  Stream* s = FindStream(id);
  if (!s) return -1;
  // The limit is the size a stream can read, which for a stored file may differ from what GetSize
  // says. An archived target is held between 0 and that size, so -200 from the end of a 100-byte
  // file goes to 0. The cached block stays valid.
  const int64_t size = StreamSize(s->entry);
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = int64_t{s->position} + offset; break;
    case 2: target = size + offset; break;
    // An unknown origin leaves an archived stream where it is and returns that position.
    default: target = s->position; break;
  }
  target = std::clamp<int64_t>(target, 0, size);
  s->position = static_cast<uint32_t>(target);
  return static_cast<int32_t>(target);
}

int32_t PackedFileSystem::GetSize(int32_t id) {
  if (id == -1) return -1;
  if (id < 0) {
    const int fd = LooseDescriptor(id);
    if (fd < 0) return -1;
    const int64_t size = platform::FileSize(fd);
    return size < 0 ? -1 : Clamp32(size);
  }
  Stream* s = FindStream(id);
  return s ? static_cast<int32_t>(s->entry.unpackedSize) : -1;
}

// Unknown ids are ignored. Closing an archived stream frees its buffer but leaves the archive's
// handle in the pool for the next reader.
void PackedFileSystem::Close(int32_t id) {
  if (id == -1) return;
  if (id < 0) {
    const int fd = LooseDescriptor(id);
    if (fd < 0) return;
    looseFiles_.erase(std::find(looseFiles_.begin(), looseFiles_.end(), fd));
    platform::CloseFile(fd);
    return;
  }
  auto& chain = chains_[id % 100];
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if ((*it)->id == id) {
      chain.erase(it);
      return;
    }
  }
}

int32_t PackedFileSystem::GetFileSize(std::string_view path) {
  std::string directory, name;
  if (!SplitPath(path, directory, name)) return -1;
  const PackedFileEntry* e = Lookup(directory, name);
  // Archived files are answered from the tree without touching the disk. A loose entry is asked
  // for on disk under its folded path, and if it has gone since the mount, the caller's own
  // spelling is tried, in the same order as Open.
  if (e && e->archiveIndex != kLooseFile) return static_cast<int32_t>(e->unpackedSize);
  if (e) {
    const int64_t size = platform::FileSizeAt(JoinPath(directory, name));
    if (size >= 0) return Clamp32(size);
  }
  const int64_t size = platform::FileSizeAt(std::string(path.substr(0, path.find('\0'))));
  return size < 0 ? -1 : Clamp32(size);
}

// An empty file has size 0 and so exists.
int PackedFileSystem::Exists(std::string_view path) { return GetFileSize(path) >= 0 ? 1 : 0; }

PackedFileSystem::WholeRead PackedFileSystem::ReadWholeFile(std::string_view path, std::string& out,
                                                            uint32_t limit) {
  out.clear();
  const int32_t id = Open(path, 0);
  if (id == -1) return WholeRead::kMissing;
  const int32_t size = GetSize(id);
  if (size < 0) {
    Close(id);
    return WholeRead::kFailed;
  }
  // A file longer than the limit is cut to it and still counts as read in full. An empty file
  // skips the loop and gives kRead with an empty text.
  out.resize(std::min(static_cast<uint32_t>(size), limit));
  size_t got = 0;
  WholeRead result = WholeRead::kRead;
  while (got < out.size()) {
    const int32_t n = Read(id, out.data() + got, static_cast<uint32_t>(out.size() - got));
    if (n == -1) {
      result = WholeRead::kFailed;
      break;
    }
    if (n <= 0) {  // 0 at the end of a loose file, -2 at the end of an archived one
      // A stored file can end early when its two sizes differ: with 100 bytes stored and 120
      // reported by GetSize, the second Read returns -2. What was read until then is kept in the
      // result.
      result = WholeRead::kShort;
      break;
    }
    got += static_cast<size_t>(n);
  }
  Close(id);
  out.resize(got);
  return result;
}

// ---------------------------------------------------------------- archive handles

void PackedFileSystem::TouchHandle(size_t node) {
  const int archive = pool_[node];
  pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(node));
  pool_.push_back(archive);
}

// With four places, opening archives 0 to 3 gives the order 0, 1, 2, 3. Using 0 again makes it 1,
// 2, 3, 0, and opening archive 4 then closes 1 and leaves 2, 3, 0, 4.
int PackedFileSystem::GetArchiveHandle(int archiveIndex) {
  if (archiveIndex < 0 || static_cast<size_t>(archiveIndex) >= archives_.size()) return -1;
  Archive& a = archives_[static_cast<size_t>(archiveIndex)];
  if (a.handle >= 0) {
    auto it = std::find(pool_.begin(), pool_.end(), archiveIndex);
    if (it != pool_.end()) TouchHandle(static_cast<size_t>(it - pool_.begin()));
    return a.handle;
  }
  // The new file is opened before a place is freed, so a failed open does not cost another archive
  // its handle.
  const int fd = platform::OpenFileRead(a.path);
  if (fd < 0) return -1;
  auto node = std::find(pool_.begin(), pool_.end(), -1);
  if (node == pool_.end()) {
    node = pool_.begin();  // the least recently used archive gives up its handle
    Archive& old = archives_[static_cast<size_t>(*node)];
    platform::CloseFile(old.handle);
    old.handle = -1;
    old.filePos = -1;
  }
  *node = archiveIndex;
  a.handle = fd;
  a.filePos = 0;
  // The window belongs to the earlier opening of the file, so it is dropped, and the position
  // starts at 0 with the new descriptor.
  a.aheadSize = 0;
  TouchHandle(static_cast<size_t>(node - pool_.begin()));
  return fd;
}

// ---------------------------------------------------------------- enumeration

bool PackedFileSystem::MatchWildcard(std::string_view pattern, std::string_view name) {
  // Only '*' is special; backtracking to the last star gives the same answers as trying every
  // split, without its exponential worst case.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  // For "*ab" and "aab" the star first takes nothing, and 'b' then fails against the second 'a'.
  // The star is widened to one letter and matching resumes at 'a', which succeeds. A '?' matches
  // just itself, and "*.*" needs a dot in the name.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && platform::ToLowerAscii(pattern[p]) == platform::ToLowerAscii(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Begin with a null *iterator and pass the same folder and pattern until false comes back, since
// both are worked out anew on each call. The name found is in currentName, and the iterator is
// freed when the disk phase runs out.
bool PackedFileSystem::FindNextFile(std::string_view directory, std::string_view pattern, PackedFileFind** iterator) {
  if (!iterator) return false;
  const std::string folder = FolderKey(directory);
  PackedFileFind* f = *iterator;
  if (!f) {
    f = new PackedFileFind;
    *iterator = f;
    f->directory = FindDirectoryIndex(folder);
    // A folder that is not in the tree may still exist on disk, so the search goes straight there.
    f->diskPhase = f->directory < 0;
  }
  const PackedDirectory* dir =
      f->directory >= 0 && static_cast<size_t>(f->directory) < directories_.size() ? &directories_[static_cast<size_t>(f->directory)] : nullptr;
  if (!f->diskPhase) {
    if (dir) {
      // The scan resumes after the entry returned last, so a call does not repeat earlier names.
      // Entries overridden by a loose file are listed here too, and the disk phase then skips
      // them.
      for (size_t i = static_cast<size_t>(f->lastFile + 1); i < dir->files.size(); ++i) {
        if (MatchWildcard(pattern, dir->files[i].name)) {
          f->lastFile = static_cast<int>(i);
          f->currentName = dir->files[i].name;
          return true;
        }
      }
    }
    f->diskPhase = true;
  }
  return NextDiskEntry(iterator, folder, pattern, [&](const platform::FindEntry& e) {
    // Folders are not files; names the archive holds were listed in the archive phase.
    return !e.isDirectory && !(dir && FindFileEntry(*dir, e.name));
  });
}

// Works like FindNextFile, but the tree is a flat list of full folder names, so the children of a
// folder are picked out by their prefix.
bool PackedFileSystem::FindNextDirectory(std::string_view parent, std::string_view pattern, PackedFileFind** iterator) {
  if (!iterator) return false;
  const std::string folder = FolderKey(parent);
  PackedFileFind* f = *iterator;
  if (!f) {
    f = new PackedFileFind;
    *iterator = f;
  }
  if (!f->diskPhase) {
    for (size_t i = static_cast<size_t>(f->lastDirectory + 1); i < directories_.size(); ++i) {
      std::string_view name = directories_[i].name;
      std::string_view rest;
      if (folder.empty()) {
        rest = name;  // the top folder: its children are the names without a '\'
      } else {
        // For "data", the name "data\maps" passes and leaves "maps", while "database" fails
        // because a '\' must follow the prefix. The length test comes first so that the index
        // stays within the name.
        if (name.size() <= folder.size() + 1 || name[folder.size()] != '\\' ||
            !platform::EqualsI(name.substr(0, folder.size()), folder)) {
          continue;
        }
        rest = name.substr(folder.size() + 1);
      }
      // A '\' in the rest means a deeper folder, such as "maps\old", which is no direct child. The
      // top folder itself has an empty rest and is skipped.
      if (rest.empty() || rest.find('\\') != std::string_view::npos || !MatchWildcard(pattern, rest)) continue;
      f->lastDirectory = static_cast<int>(i);
      f->currentName = std::string(rest);
      return true;
    }
    f->diskPhase = true;
  }
  return NextDiskEntry(iterator, folder, pattern, [&](const platform::FindEntry& e) {
    // Only folders; those the archive holds were listed in the archive phase.
    return e.isDirectory && e.name != "." && e.name != ".." && FindDirectoryIndex(JoinPath(folder, e.name)) < 0;
  });
}

// Created at the first call and shared by the whole program, with at most four archive files held
// open at a time.
PackedFileSystem& FileSystem() {
  static PackedFileSystem fileSystem(4);
  return fileSystem;
}

}  // namespace kvz
