// The chunked container of the game's binary data files (models, cluster files, the economy's
// files): a 32-byte header, opaque chunk bodies back to back, and a directory of keys at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvz {

constexpr uint32_t kChunkFileMagic = 0xCABADABA;
constexpr uint32_t kChunkFileHeaderSize = 32;
constexpr uint32_t kChunkDirEntrySize = 12;

// Versions the program uses: models carry kChunkVersionModel, the game's own files
// kChunkVersionGame.
constexpr uint32_t kChunkVersionModel = 0x10001;
constexpr uint32_t kChunkVersionGame = 0x10000;

// One directory entry, in file order.
struct ChunkDirEntry {
  uint32_t key = 0;
  uint32_t offset = 0;  // from the start of the file
  uint32_t size = 0;    // bytes of the body
  uint32_t flags = 0;   // bit 0: the body has been read
};

// Reads a chunk file found through the packed file system (archive or loose file), or a file
// image held in memory. Every query of a reader that is not open answers 0, -1 or null.
class ChunkFileReader {
 public:
  // Results of the reads.
  static constexpr int kOk = 0;
  static constexpr int kNotOpen = -1;
  static constexpr int kShortRead = -2;  // fewer bytes than the body's size are in the file
  static constexpr int kNoChunk = -3;    // no entry with that key (the buffer is untouched)
  static constexpr int kTooLarge = -4;   // the body is larger than the caller's buffer (untouched)

  // Opens "<folder>\<name>" (no second backslash when the folder ends in one); a null or empty
  // name opens the folder string itself as the path.
  // A file larger than `maxFileSize` is not opened (its directory is never read): each format's
  // reader passes the largest file of its kind.
  ChunkFileReader(const char* folder, const char* name, uint32_t maxFileSize = 0xFFFFFFFFu);
  // Reads a file image held in memory (the bytes are copied).
  ChunkFileReader(const void* data, size_t size);
  ~ChunkFileReader();
  ChunkFileReader(const ChunkFileReader&) = delete;
  ChunkFileReader& operator=(const ChunkFileReader&) = delete;

  bool is_open() const { return open_; }
  uint32_t type() const { return open_ ? type_ : 0; }
  uint32_t version() const { return open_ ? version_ : 0; }
  // Bytes of the whole file (0 when not open).
  uint32_t file_size() const { return open_ ? fileSize_ : 0; }

  // The first entry with that key, or null.
  const ChunkDirEntry* find_entry(uint32_t key) const;
  // Size of the first entry with that key; 0 when there is none.
  uint32_t chunk_size(uint32_t key) const;
  // Reads the whole body of the first entry with that key into a buffer of `capacity` bytes.
  int read_chunk(void* buffer, size_t capacity, uint32_t key);
  // Reads the whole body into `out`, sized to it (out is left as it was on failure).
  int read_chunk(std::vector<uint8_t>& out, uint32_t key);

  // Walks the directory in file order: null gives the first entry, otherwise the one after
  // `entry`; null after the last one (and for an entry of another reader).
  const ChunkDirEntry* next_entry(const ChunkDirEntry* entry) const;
  int read_entry(void* buffer, size_t capacity, const ChunkDirEntry* entry);
  int read_entry(std::vector<uint8_t>& out, const ChunkDirEntry* entry);

  // Closes the stream early; the reader then answers as one that never opened.
  void close();

 private:
  bool Open();
  // Copies `length` bytes at `offset` of the file; false when they are not all there.
  bool ReadAt(uint32_t offset, void* destination, uint32_t length);
  int ReadBody(ChunkDirEntry& entry, void* buffer, size_t capacity);
  ChunkDirEntry* Mutable(const ChunkDirEntry* entry);

  bool open_ = false;
  int32_t stream_ = -1;           // packed-file-system stream, -1 for a memory image or closed
  std::vector<uint8_t> memory_;   // the file image of a memory reader
  bool fromMemory_ = false;
  uint32_t type_ = 0;
  uint32_t version_ = 0;
  uint32_t fileSize_ = 0;
  std::vector<ChunkDirEntry> entries_;
};

// Writes a chunk file. The file is assembled and then written under a temporary name that
// replaces the old file only when every byte reached the disk, so a failed save never leaves a
// truncated file behind.
class ChunkFileWriter {
 public:
  static constexpr int kOk = 0;
  static constexpr int kNotOpen = -1;
  static constexpr int kWriteFailed = -3;

  // Target "<folder>\<name>" (the backslash only when the name is not empty and the folder does
  // not end in one). Not open when the path is empty or its folder does not exist.
  ChunkFileWriter(const char* folder, const char* name);
  // Finishes the file when finish() was not called (the result is then lost).
  ~ChunkFileWriter();
  ChunkFileWriter(const ChunkFileWriter&) = delete;
  ChunkFileWriter& operator=(const ChunkFileWriter&) = delete;

  bool is_open() const { return open_; }
  void set_type(uint32_t type) { type_ = type; }
  uint32_t set_version(uint32_t version) { return version_ = version; }
  // Appends a body and its directory entry. kWriteFailed (the writer closes and will write
  // nothing) when the file would outgrow its 32-bit offsets or `data` is null with a size.
  int add_chunk(uint32_t key, uint32_t size, const void* data);
  // Writes the header and the directory and replaces the file. True when the whole file was
  // written; false when the writer was not open or any write failed (the old file then stays).
  bool finish();
  // Drops everything added; nothing is written.
  void abandon();

  const std::string& path() const { return path_; }

 private:
  bool open_ = false;
  std::string path_;
  uint32_t type_ = 0;
  uint32_t version_ = 0;
  std::string bytes_;  // header placeholder and bodies so far
  std::vector<ChunkDirEntry> entries_;
};

// "<folder>\<name>" as both classes build it: the folder alone for a null or empty name, the name
// alone for an empty folder, and no second backslash when the folder already ends in one.
std::string JoinChunkPath(const char* folder, const char* name);

}  // namespace kvz
