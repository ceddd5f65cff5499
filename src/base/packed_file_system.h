// The read-only file layer for game data: the packed archive data\system.fs mounted into an
// in-memory folder tree, with loose files under the working folder taking precedence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/archive_unpacker.h"
#include "platform/sys.h"

namespace kvz {

// One file as the archive's file table describes it (20 bytes on disk).
struct ArchiveFileRecord {
  uint32_t dataOffset = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  int16_t directoryIndex = -1;  // -1: the root folder
  uint16_t method = 0;          // 2: 4096-byte blocks, 3: 16384-byte blocks, else stored
};

// A record of an archive's file table that a mount left out because its directory index names
// no folder of the archive.
struct ArchiveLeftOut {
  uint32_t record = 0;  // position in the file table
  std::string name;
  int16_t directoryIndex = 0;
};

struct PackedFileEntry {
  std::string name;
  uint16_t method = 0;
  uint32_t dataOffset = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  int16_t archiveIndex = 0;  // kLooseFile: a loose file on disk overrides the archived one
};

struct PackedDirectory {
  std::string name;  // "" for the root
  uint8_t flags = 0; // bit 0: files sorted
  std::vector<PackedFileEntry> files;
};

// Enumeration iterator. Callers keep a null pointer, call a FindNext operation until it returns
// false (which frees the iterator and nulls the pointer) and read `currentName` in between.
struct PackedFileFind {
  std::string currentName;
  // Position of the archive phase: index of the last record returned, -1 before the first.
  int lastDirectory = -1;
  int lastFile = -1;
  int directory = -1;  // folder record whose files are listed (FindNextFile)
  bool diskPhase = false;
  bool diskStarted = false;
  platform::DiskFind disk;
};

class PackedFileSystem {
 public:
  static constexpr int16_t kLooseFile = -4;
  static constexpr int kMountOk = 1;
  static constexpr int kMountCannotRead = 6;
  static constexpr int kMountBadVersion = 7;
  static constexpr uint32_t kArchiveVersion = 4096;
  static constexpr int kMaxPath = 260;  // paths of 260 characters or more are refused

  explicit PackedFileSystem(int handlePoolSize = 4);
  ~PackedFileSystem();
  PackedFileSystem(const PackedFileSystem&) = delete;
  PackedFileSystem& operator=(const PackedFileSystem&) = delete;

  // 1 mounted; 6 cannot open or read (or a size, offset or name would reach past what the
  // archive holds); 7 wrong version. On failure the tree is as it was. Flags bit 0: entries
  // already known are kept. A record whose directory index is outside -1 .. count-1 is left out
  // and the rest mounts; such records are listed in `leftOut` (nothing is logged here: the
  // start-up mount runs before the logs open). `repeated` receives each path that the
  // archive's table holds more than once (letter case aside), as its first record spells it,
  // with its count: only the last of those records can be read.
  int Mount(std::string_view archivePath, uint32_t flags, std::vector<ArchiveLeftOut>* leftOut = nullptr,
            std::vector<std::pair<std::string, uint32_t>>* repeated = nullptr);
  // Stream id (>= 0 archived, bit 31 set for a loose file), or -1.
  int32_t Open(std::string_view path, int bufferSize);
  // Bytes copied; -2 at the end of an archived file; -1 for a stream that is not open or a read
  // error. A loose file returns what the system read (0 at its end).
  int32_t Read(int32_t id, void* destination, uint32_t length);
  int32_t Seek(int32_t id, int32_t offset, int origin);
  int32_t GetSize(int32_t id);
  void Close(int32_t id);
  int32_t GetFileSize(std::string_view path);
  int Exists(std::string_view path);

  // Reads a file (archived or loose) from its start into `out`, at most `limit` bytes.
  enum class WholeRead {
    kRead,     // all of it (up to the limit)
    kShort,    // the file ended sooner: `out` holds what came
    kFailed,   // its size is unknown or a read failed: `out` holds what came before
    kMissing,  // it does not open: `out` is empty
  };
  WholeRead ReadWholeFile(std::string_view path, std::string& out, uint32_t limit = 0x7FFFFFFF);
  // The files of a folder that match `pattern`: the archived ones first ('*' is the only
  // wildcard there), then the disk's (its own wildcard rules) that the archive lacks.
  bool FindNextFile(std::string_view directory, std::string_view pattern, PackedFileFind** iterator);
  // The direct subfolders of `parent` ("" for the top folder), archive first, then disk.
  bool FindNextDirectory(std::string_view parent, std::string_view pattern, PackedFileFind** iterator);
  // Case-insensitive match where only '*' is special.
  static bool MatchWildcard(std::string_view pattern, std::string_view name);

  // Closes every archive and stream and empties the tree (destruction, and tests).
  void UnmountAll();

  // Splits a game path into its folded folder and its name ('/' counts as '\'). False for an
  // empty path, a path ending in a separator or one of kMaxPath characters or more.
  static bool SplitPath(std::string_view path, std::string& directory, std::string& name);

  // Read-only view of the folder tree (sorted after every mount), for tools that list an archive.
  const std::vector<PackedDirectory>& Directories() const { return directories_; }

 private:
  struct Archive {
    std::string path;
    int handle = -1;       // open descriptor while the archive holds a pool node, else -1
    int64_t filePos = -1;  // where the descriptor stands, -1 unknown (saves a seek per block)
    // Bytes read ahead from `aheadStart` on (ReadAt): a small read takes a window of the file,
    // so that the block-table entry and its block, and the small files stored after them, cost
    // one read instead of a read (and a seek) each. Dropped when the descriptor is opened anew.
    std::unique_ptr<uint8_t[]> ahead;
    uint64_t aheadStart = 0;
    uint32_t aheadSize = 0;
  };
  struct Stream {
    uint32_t position = 0;    // in unpacked bytes
    uint32_t bufferSize = 0;  // 0: unbuffered
    int32_t cachedBlock = -1; // the block whose unpacked bytes `buffer` holds, -1 none
    std::unique_ptr<uint8_t[]> buffer;
    int32_t id = -1;
    // A copy of the entry: a later mount may move the tree's records while the stream is open.
    PackedFileEntry entry;
  };
  struct MountedFile;  // one validated file record of an archive being mounted

  int FindDirectoryIndex(std::string_view name) const;
  static const PackedFileEntry* FindFileEntry(const PackedDirectory& directory, std::string_view name);
  const PackedFileEntry* Lookup(const std::string& directory, const std::string& name) const;
  void MergeArchive(const std::vector<std::string>& directoryNames, const std::vector<MountedFile>& files,
                    int16_t archiveIndex, uint32_t flags);
  static void ListRepeatedPaths(const std::vector<std::string>& directoryNames, const std::vector<MountedFile>& files,
                                std::vector<std::pair<std::string, uint32_t>>& repeated);
  void SortEntries();
  Stream* FindStream(int32_t id);
  int32_t OpenLoose(const std::string& path);
  // The descriptor behind a loose-file stream id, or -1 when the id names no open loose file.
  int LooseDescriptor(int32_t id) const;
  int GetArchiveHandle(int archiveIndex);
  void TouchHandle(size_t node);
  bool ReadAt(Archive& archive, uint64_t offset, void* destination, uint32_t length);
  bool UnpackBlock(Archive& archive, const PackedFileEntry& entry, const uint8_t* tableEntry, uint8_t* destination,
                   uint32_t expected);
  bool LoadBlock(Archive& archive, Stream& stream, uint32_t block);
  bool ReadWholeBlocks(Archive& archive, Stream& stream, uint32_t firstBlock, uint32_t count, uint8_t* destination);
  int32_t ReadArchived(Stream& stream, uint8_t* destination, uint32_t length);

  std::vector<Archive> archives_;
  std::vector<int> pool_;  // archive index per handle node (-1 free), least recently used first
  std::vector<PackedDirectory> directories_;
  bool directoriesSorted_ = false;
  std::vector<std::unique_ptr<Stream>> chains_[100];
  int32_t nextStreamId_ = 0;
  std::vector<int> looseFiles_;  // descriptors handed out as loose-file stream ids
  std::unique_ptr<uint8_t[]> packedScratch_;  // one packed block on its way to the unpacker
  ArchiveUnpacker unpacker_;
};

// The one program-wide instance (a pool of four archive handles).
PackedFileSystem& FileSystem();

}  // namespace kvz
