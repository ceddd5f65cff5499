// Reading and writing of chunk files: the header and directory are read once at open, bodies are
// read on request straight into the caller's buffer after checking that they fit.
#include "render/chunk_file.h"

#include <cstring>

#include "base/packed_file_system.h"
#include "platform/sys.h"
#include "render/byte_fields.h"

namespace kvz {
namespace {

// Reads and writes files that consist of a header, the chunk bodies and a directory listing each
// body's key, offset and size, all as little-endian 32-bit words. The reader works on a stream or
// on a copy of a memory block; both go through ReadAt, and the directory must be complete before
// any chunk can be looked up. The writer collects the entire file in memory, and finish fills in
// the header, appends the directory and writes everything at once. In both classes open_ decides
// whether calls do anything, so a failed object simply refuses further work.
void PutU32(std::string& out, size_t offset, uint32_t v) {
  out[offset] = static_cast<char>(v & 0xFF);
  out[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
  out[offset + 2] = static_cast<char>((v >> 16) & 0xFF);
  out[offset + 3] = static_cast<char>(v >> 24);
}

void AppendU32(std::string& out, uint32_t v) {
  out.append(4, '\0');
  PutU32(out, out.size() - 4, v);
}

// The folder part of a game path ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

// Adds a backslash only when the folder doesn't already end in a separator: "data" and "a.bin"
// give "data\a.bin". A null or empty name gives the folder alone.
std::string JoinChunkPath(const char* folder, const char* name) {
  std::string path = folder ? folder : "";
  if (name == nullptr || *name == '\0') return path;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('\\');
  path += name;
  return path;
}

// ---------------------------------------------------------------- reader

ChunkFileReader::ChunkFileReader(const char* folder, const char* name, uint32_t maxFileSize) {
  const std::string path = JoinChunkPath(folder, name);
  if (path.empty()) return;
  stream_ = FileSystem().Open(path, 0);
  if (stream_ == -1) return;  // only -1 is failure: loose files have negative ids
  const int32_t size = FileSystem().GetSize(stream_);
  if (size < 0 || static_cast<uint32_t>(size) > maxFileSize) {
    close();
    return;
  }
  // Must be set before Open, because ReadAt measures every request against fileSize_.
  fileSize_ = static_cast<uint32_t>(size);
  open_ = true;
  if (!Open()) close();
}

ChunkFileReader::ChunkFileReader(const void* data, size_t size) {
  if (size > 0xFFFFFFFFu) return;
  fromMemory_ = true;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller's block may go away once the constructor returns.
  if (size > 0) memory_.assign(bytes, bytes + size);
  fileSize_ = static_cast<uint32_t>(size);
  open_ = true;
  if (!Open()) close();
}

ChunkFileReader::~ChunkFileReader() { close(); }

// May be called repeatedly. The entries are kept; lookups fail afterwards because they test open_.
void ChunkFileReader::close() {
  if (stream_ != -1) FileSystem().Close(stream_);
  stream_ = -1;
  open_ = false;
  memory_.clear();
  memory_.shrink_to_fit();
}

bool ChunkFileReader::ReadAt(uint32_t offset, void* destination, uint32_t length) {
  // Written as a subtraction because offset + length could wrap: 0xFFFFFFF0 + 0x20 would give 0x10
  // and pass.
  if (offset > fileSize_ || length > fileSize_ - offset) return false;
  if (length == 0) return true;
  if (fromMemory_) {
    std::memcpy(destination, memory_.data() + offset, length);
    return true;
  }
  PackedFileSystem& fs = FileSystem();
  if (fs.Seek(stream_, static_cast<int32_t>(offset), 0) < 0) return false;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < length) {
    const int32_t got = fs.Read(stream_, out + done, length - done);
    // By now the front of the destination may already be overwritten, so its contents are not
    // usable after a failure.
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

bool ChunkFileReader::Open() {
  uint8_t header[kChunkFileHeaderSize];
  if (!ReadAt(0, header, kChunkFileHeaderSize)) return false;
  const ByteFields h(header, sizeof header);
  if (h.U32(0) != kChunkFileMagic) return false;
  type_ = h.U32(4);
  version_ = h.U32(8);
  const uint32_t directory = h.U32(12);
  uint8_t countBytes[4];
  // Success also proves that directory + 4 lies within the file, so the subtraction for the room
  // below cannot wrap.
  if (!ReadAt(directory, countBytes, 4)) return false;
  const uint32_t count = ByteFields(countBytes, 4).U32(0);
  // The entries must all lie inside the file; a directory that claims more than the file holds
  // is short, whatever its count says, and nothing is allocated for it.
  const uint32_t room = (fileSize_ - directory - 4) / kChunkDirEntrySize;
  // With 36 bytes behind the count there is room for three entries of 12 bytes; a count of 5 is
  // cut to 3, and the final comparison then rejects the file.
  const uint32_t whole = count < room ? count : room;
  std::vector<uint8_t> table(size_t{whole} * kChunkDirEntrySize);
  if (!ReadAt(directory + 4, table.data(), static_cast<uint32_t>(table.size()))) return false;
  const ByteFields t(table);
  entries_.reserve(whole);
  for (uint32_t i = 0; i < whole; ++i) {
    ChunkDirEntry e;
    e.key = t.U32(i * kChunkDirEntrySize);
    e.offset = t.U32(i * kChunkDirEntrySize + 4);
    e.size = t.U32(i * kChunkDirEntrySize + 8);
    entries_.push_back(e);
  }
  return whole == count;
}

// Searches in directory order, so the first of several entries with the same key wins. The later
// ones can be reached only through next_entry.
const ChunkDirEntry* ChunkFileReader::find_entry(uint32_t key) const {
  if (!open_) return nullptr;
  for (const ChunkDirEntry& e : entries_) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

// Gives 0 for a missing key as well as for an empty chunk; find_entry tells the two apart.
uint32_t ChunkFileReader::chunk_size(uint32_t key) const {
  const ChunkDirEntry* e = find_entry(key);
  return e ? e->size : 0;
}

// Turns an entry pointer handed out as const back into the element it refers to, after checking
// that it lies in this reader's own table. Other pointers give null, which callers report as
// kNoChunk.
ChunkDirEntry* ChunkFileReader::Mutable(const ChunkDirEntry* entry) {
  if (!open_ || entry == nullptr || entries_.empty()) return nullptr;
  if (entry < entries_.data() || entry >= entries_.data() + entries_.size()) return nullptr;
  return &entries_[static_cast<size_t>(entry - entries_.data())];
}

int ChunkFileReader::ReadBody(ChunkDirEntry& entry, void* buffer, size_t capacity) {
  if (entry.size > capacity) return kTooLarge;
  // Set before the read, so it marks an attempt even if the read fails. A body too large for the
  // buffer leaves it unset.
  entry.flags |= 1;
  return ReadAt(entry.offset, buffer, entry.size) ? kOk : kShortRead;
}

int ChunkFileReader::read_chunk(void* buffer, size_t capacity, uint32_t key) {
  if (!open_) return kNotOpen;
  ChunkDirEntry* e = Mutable(find_entry(key));
  if (e == nullptr) return kNoChunk;
  return ReadBody(*e, buffer, capacity);
}

int ChunkFileReader::read_chunk(std::vector<uint8_t>& out, uint32_t key) {
  if (!open_) return kNotOpen;
  return read_entry(out, find_entry(key));
}

// Null starts the walk and each result leads to the next. Null also marks the end, so passing that
// back in starts over.
const ChunkDirEntry* ChunkFileReader::next_entry(const ChunkDirEntry* entry) const {
  if (!open_ || entries_.empty()) return nullptr;
  if (entry == nullptr) return entries_.data();
  if (entry < entries_.data() || entry >= entries_.data() + entries_.size()) return nullptr;
  const size_t next = static_cast<size_t>(entry - entries_.data()) + 1;
  return next < entries_.size() ? &entries_[next] : nullptr;
}

int ChunkFileReader::read_entry(void* buffer, size_t capacity, const ChunkDirEntry* entry) {
  if (!open_) return kNotOpen;
  ChunkDirEntry* e = Mutable(entry);
  if (e == nullptr) return kNoChunk;
  return ReadBody(*e, buffer, capacity);
}

int ChunkFileReader::read_entry(std::vector<uint8_t>& out, const ChunkDirEntry* entry) {
  if (!open_) return kNotOpen;
  ChunkDirEntry* e = Mutable(entry);
  if (e == nullptr) return kNoChunk;
  // A body that cannot lie inside the file is refused before anything is allocated for it.
  if (e->offset > fileSize_ || e->size > fileSize_ - e->offset) {
    // ReadBody is not reached on this path, so the flag it would set is set here.
    e->flags |= 1;
    return kShortRead;
  }
  std::vector<uint8_t> body(e->size);
  const int result = ReadBody(*e, body.data(), body.size());
  // The caller's vector changes only after a complete read; on failure it keeps its old contents.
  if (result == kOk) out.swap(body);
  return result;
}

// ---------------------------------------------------------------- writer

ChunkFileWriter::ChunkFileWriter(const char* folder, const char* name) : path_(JoinChunkPath(folder, name)) {
  // The path must end in a file name, its folder must already exist and it must not name a folder
  // itself. Otherwise the writer stays closed and add_chunk returns kNotOpen.
  if (path_.empty() || path_.back() == '\\' || path_.back() == '/') return;
  const std::string dir = FolderOf(path_);
  if (!dir.empty() && !platform::DirectoryExists(dir)) return;
  if (platform::DirectoryExists(path_)) return;
  // The header's space is reserved first, so the offsets recorded by add_chunk are already the
  // final file offsets.
  bytes_.assign(kChunkFileHeaderSize, '\0');
  open_ = true;
}

ChunkFileWriter::~ChunkFileWriter() {
  // The result is lost here; a caller that needs to know whether the file was written has to call
  // finish itself.
  if (open_) finish();
}

int ChunkFileWriter::add_chunk(uint32_t key, uint32_t size, const void* data) {
  if (!open_) return kNotOpen;
  // The directory follows the bodies, so they and it must stay addressable by 32-bit offsets.
  const uint64_t end = uint64_t{bytes_.size()} + size;
  // Counts the directory as it will be with this chunk: with two entries present, 4 + 12 * 3 = 40
  // bytes.
  const uint64_t directory = 4 + uint64_t{kChunkDirEntrySize} * (entries_.size() + 1);
  if ((size > 0 && data == nullptr) || end + directory > 0xFFFFFFFFu) {
    // One bad chunk gives up the whole file: the collected bytes are dropped and a later finish
    // returns false.
    abandon();
    return kWriteFailed;
  }
  ChunkDirEntry e;
  e.key = key;
  e.offset = static_cast<uint32_t>(bytes_.size());
  e.size = size;
  if (size > 0) bytes_.append(static_cast<const char*>(data), size);
  entries_.push_back(e);
  return kOk;
}

void ChunkFileWriter::abandon() {
  open_ = false;
  bytes_.clear();
  bytes_.shrink_to_fit();
  entries_.clear();
}

bool ChunkFileWriter::finish() {
  if (!open_) return false;
  // Taken before anything is appended, since the directory begins where the last body ends.
  const uint32_t directory = static_cast<uint32_t>(bytes_.size());
  PutU32(bytes_, 0, kChunkFileMagic);
  PutU32(bytes_, 4, type_);
  PutU32(bytes_, 8, version_);
  PutU32(bytes_, 12, directory);
  AppendU32(bytes_, static_cast<uint32_t>(entries_.size()));
  for (const ChunkDirEntry& e : entries_) {
    AppendU32(bytes_, e.key);
    AppendU32(bytes_, e.offset);
    AppendU32(bytes_, e.size);
  }
  const bool written = platform::WriteFileAtomic(path_, bytes_);
  // Runs whether or not the write succeeded, so finish cannot be repeated and the destructor does
  // not write again.
  abandon();
  return written;
}

}  // namespace kvz
