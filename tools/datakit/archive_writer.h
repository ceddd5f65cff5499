// Writer of the packed archive (data\system.fs): stored files and files packed in 4 KB or 16 KB
// LZSS blocks, with knobs that spoil an archive on purpose for the reader's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvz::datakit {

// Packs one block for the engine's unpacker: LZSS over the 4096-byte ring (fill 0x20, first write
// at 4078, matches of 3..18 bytes found greedily), every byte scrambled with 0xD3. With
// `literalOnly` every byte is written as a literal.
std::string PackBlock(std::string_view data, bool literalOnly = false);

// Storage methods of the file table.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodBlocks4K = 2;
constexpr uint16_t kMethodBlocks16K = 3;

// Ways to spoil one block of a packed file.
enum class BlockFault {
  kNone,
  kLengthPastEnd,  // the table entry's packed length runs past the file's stored bytes
  kOffsetPastEnd,  // the table entry's offset lies at the end of the stored bytes
  kHugeLength,     // a packed length far beyond any block
  kShortBlock,     // the block unpacks to one byte less than it should
  kLongBlock,      // the block unpacks to one byte more than it should
};

struct ArchiveFileOptions {
  uint16_t method = kMethodStored;
  bool literalOnly = false;
  // Faults: values written in place of the real ones, and one spoiled block.
  std::optional<int16_t> directoryIndex;
  std::optional<uint32_t> dataOffset;
  std::optional<uint32_t> storedSize;
  std::optional<uint32_t> unpackedSize;
  int faultBlock = -1;
  BlockFault blockFault = BlockFault::kNone;
};

// Whole-archive faults.
struct ArchiveFaults {
  uint32_t version = 4096;
  std::optional<uint32_t> headerOffset;  // written in the trailer instead of the real one
  int64_t truncateTo = -1;               // the archive is cut to this many bytes
  bool duplicatePaths = false;           // a path may be added more than once
};

// Where the parts of a built archive lie.
struct ArchiveLayout {
  uint32_t headerOffset = 0;
  uint32_t directoryNamesOffset = 0;
  uint32_t fileNamesOffset = 0;
  uint32_t fileTableOffset = 0;
  uint32_t trailerOffset = 0;
  std::vector<uint32_t> dataOffsets;  // per file, in file order
  std::vector<uint32_t> storedSizes;
};

class ArchiveWriter {
 public:
  // Adds a file at a game path ("data\texts\a.eng"; a plain name for the top folder; '/' is
  // taken as '\'). False when the path cannot be read back by the engine (no name, 260
  // characters or more), when the archive already holds that path (letter case aside: the game
  // would read only one of the two) unless the faults allow it, or when the archive would
  // outgrow its 32-bit offsets.
  bool AddFile(std::string_view gamePath, std::string_view data, const ArchiveFileOptions& options = {});
  // Adds a file in the smallest form: packed in 4 KB or 16 KB blocks where that is smaller,
  // else stored.
  bool AddFileBest(std::string_view gamePath, std::string_view data);
  // Adds a folder record (with its parents) even when it holds no files.
  void AddDirectory(std::string_view gamePath);

  ArchiveFaults& faults() { return faults_; }
  size_t fileCount() const { return files_.size(); }

  // The archive image: file data, then the header, the name blocks and the file table, then
  // the trailer with the header's offset.
  std::string Build(ArchiveLayout* layout = nullptr) const;
  // Builds and writes the archive to a host path (a temporary name, then a rename).
  bool Write(const std::string& hostPath, std::string* error = nullptr) const;

 private:
  struct File {
    std::string name;
    int directory = -1;
    std::string stored;  // the bytes at the data offset
    uint32_t unpackedSize = 0;
    ArchiveFileOptions options;
  };
  int DirectoryIndex(std::string_view folder);
  bool AddEncoded(std::string_view gamePath, std::string stored, uint32_t unpackedSize,
                  const ArchiveFileOptions& options);

  std::vector<std::string> directories_;
  std::unordered_map<std::string, int> directoryIndex_;  // lower-cased name -> record
  std::vector<File> files_;
  std::unordered_set<std::string> paths_;  // lower-cased paths of the files
  uint64_t dataBytes_ = 0;
  ArchiveFaults faults_;
};

// Overwrites a little-endian 32-bit field of an archive image (tests spoil headers with it).
void PatchU32(std::string& image, size_t offset, uint32_t value);

}  // namespace kvz::datakit
