// Packed archive writer and its LZSS block packer.
#include "datakit/archive_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "datakit/datakit.h"

namespace kvz::datakit {

namespace {

// Packs game files into one archive image, with optional deliberate faults for tests. AddFile and
// AddFileBest encode the data, through EncodeBlocks and PackBlock where a block method is used,
// and AddEncoded checks the path and records the result with its directory. Build then lays out
// the stored data, the header, both name lists, the file table and a trailer pointing back to the
// header. Offsets and sizes are written as they really are unless a fault or option overrides
// them.
constexpr size_t kRingSize = 4096;
// Equals 4096 - 18, the ring size less the longest match.
constexpr size_t kRingStart = 4078;
constexpr uint8_t kRingFill = 0x20;
constexpr uint8_t kKey = 0xD3;
constexpr size_t kMinMatch = 3;
// A match keeps its length less 3 in four bits, so 0 to 15 stands for 3 to 18. Both limits are
// tied to that layout.
constexpr size_t kMaxMatch = 18;
constexpr int kHashBits = 13;
constexpr int kMaxChain = 256;
constexpr size_t kMaxPath = 260;

// Doubles as the test for packing: 0 means the data is stored as it is.
uint32_t BlockSizeOf(uint16_t method) {
  return method == kMethodBlocks4K ? 4096u : method == kMethodBlocks16K ? 16384u : 0u;
}

// Changes ASCII letters only, independent of the locale. The result serves as a lookup key; stored
// names keep the spelling they were given.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Game path with '\' separators and no leading one.
std::string NormalizePath(std::string_view path) {
  // "/data/maps/" becomes "data\maps". A path of separators alone becomes empty, which callers
  // have to expect.
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  while (!out.empty() && out[0] == '\\') out.erase(0, 1);
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Collects the items of a packed block, eight to a flag byte.
class ItemWriter {
 public:
  explicit ItemWriter(std::string& out) : out_(out) {}
  void Literal(uint8_t c) {
    Flag(true);
    out_.push_back(static_cast<char>(c));
  }
  // The position's low byte comes first, then its upper four bits beside the length: position
  // 0xABC with length 5 gives 0xBC, 0xA2. The position must be below 4096 and the length 3 to 18,
  // or the fields run into each other.
  void Match(size_t ringPos, size_t length) {
    Flag(false);
    out_.push_back(static_cast<char>(ringPos & 0xFF));
    out_.push_back(static_cast<char>(((ringPos >> 4) & 0xF0) | (length - kMinMatch)));
  }

 private:
  void Flag(bool literal) {
    if (bit_ == 8) {
      // Remembers an index rather than a pointer, because the string may move as it grows. As the
      // bit count starts at 8, the first item opens the first flag byte and an empty block yields
      // no bytes at all.
      flagAt_ = out_.size();
      out_.push_back(0);
      bit_ = 0;
    }
    if (literal) out_[flagAt_] = static_cast<char>(static_cast<uint8_t>(out_[flagAt_]) | (1u << bit_));
    ++bit_;
  }
  std::string& out_;
  size_t flagAt_ = 0;
  int bit_ = 8;
};

// The data of a packed file: the block table, then each block packed, with the optional fault.
std::string EncodeBlocks(std::string_view data, const ArchiveFileOptions& o) {
  const uint32_t b = BlockSizeOf(o.method);
  // Rounds up: 4097 bytes in blocks of 4096 make 2 blocks, and empty data makes none. The block
  // size must not be 0 here.
  const size_t count = (data.size() + b - 1) / b;
  std::vector<std::string> blocks(count);
  for (size_t k = 0; k < count; ++k) {
    std::string chunk(data.substr(k * b, b));
    if (static_cast<int>(k) == o.faultBlock) {
      // These two faults change the data before packing, so the block itself is well formed but
      // unpacks to one byte too few or too many.
      if (o.blockFault == BlockFault::kShortBlock && !chunk.empty()) chunk.pop_back();
      if (o.blockFault == BlockFault::kLongBlock) chunk.push_back('X');
    }
    blocks[k] = PackBlock(chunk, o.literalOnly);
  }
  ByteWriter w;
  size_t total = count * 8;
  for (const std::string& p : blocks) total += p.size();
  // Offsets count from the start of this file's data, and the table takes 8 bytes per block: with
  // 2 blocks the first one starts at 16.
  size_t offset = count * 8;
  for (size_t k = 0; k < count; ++k) {
    uint32_t off = static_cast<uint32_t>(offset);
    uint32_t len = static_cast<uint32_t>(blocks[k].size());
    if (static_cast<int>(k) == o.faultBlock) {
      switch (o.blockFault) {
        // One more than what remains from this block on, so the range ends a single byte past the
        // data.
        case BlockFault::kLengthPastEnd: len = static_cast<uint32_t>(total - offset + 1); break;
        case BlockFault::kOffsetPastEnd: off = static_cast<uint32_t>(total); break;
        case BlockFault::kHugeLength: len = 0x7FFFFFF0u; break;
        default: break;
      }
    }
    w.U32(off);
    w.U32(len);
    // Advances by the true size, so a fault in one entry leaves the entries after it correct.
    offset += blocks[k].size();
  }
  for (const std::string& p : blocks) w.Bytes(p);
  return w.str();
}

}  // namespace

std::string PackBlock(std::string_view data, bool literalOnly) {
  std::string out;
  // Room for the worst case, all literals: one byte each plus a flag byte for every eight.
  out.reserve(data.size() + data.size() / 8 + 2);
  ItemWriter items(out);
  if (literalOnly) {
    for (char c : data) items.Literal(static_cast<uint8_t>(c) ^ kKey);
    return out;
  }
  // The ring's history as one buffer: the fill, then the block's bytes as the ring will hold
  // them (unscrambled). Position v of this buffer is ring position v & 0xFFF.
  std::vector<uint8_t> v(kRingStart + data.size());
  // The fill goes in as it is while the data is XORed with the key, so a data byte 0xF3 (0x20 ^
  // 0xD3) matches the fill.
  std::fill(v.begin(), v.begin() + kRingStart, kRingFill);
  for (size_t i = 0; i < data.size(); ++i) v[kRingStart + i] = static_cast<uint8_t>(data[i]) ^ kKey;

  // Hash chains: head holds the latest position for a hash, prev leads from each position to the
  // one before it, and -1 ends a chain.
  std::vector<int32_t> head(size_t{1} << kHashBits, -1);
  std::vector<int32_t> prev(v.size(), -1);
  auto hash = [&](size_t i) {
    const uint32_t x = v[i] | static_cast<uint32_t>(v[i + 1]) << 8 | static_cast<uint32_t>(v[i + 2]) << 16;
    return (x * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t i) {
    // The hash reads three bytes, so the last two positions cannot be entered.
    if (i + 2 >= v.size()) return;
    const uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int32_t>(i);
  };
  // Entering the fill lets the very first bytes of a block match it.
  for (size_t i = 0; i < kRingStart; ++i) insert(i);

  size_t cur = kRingStart;
  while (cur < v.size()) {
    const size_t maxLen = std::min(kMaxMatch, v.size() - cur);
    size_t bestLen = 0, bestPos = 0;
    if (maxLen >= kMinMatch) {
      int32_t cand = head[hash(cur)];
      for (int depth = 0; cand >= 0 && depth < kMaxChain; ++depth) {
        const size_t c = static_cast<size_t>(cand);
        // A distance of exactly 4096 is still allowed: it names the slot that the current byte is
        // about to overwrite, whose old value is still there.
        if (cur - c > kRingSize) break;  // older candidates lie further back still
        size_t l = 0;
        while (l < maxLen && v[c + l] == v[cur + l]) ++l;
        // Candidates come nearest first, so among equal lengths the nearest wins. A candidate may
        // run past the current position: a run of one byte matches itself from distance 1, which
        // relies on matches being copied byte by byte.
        if (l > bestLen) {
          bestLen = l;
          bestPos = c;
          if (l == maxLen) break;
        }
        cand = prev[c];
      }
    }
    if (bestLen >= kMinMatch) {
      // Turns the buffer position into a ring position: 4100 becomes 4.
      items.Match(bestPos & (kRingSize - 1), bestLen);
      // The covered positions are entered too, so that later matches can start inside this one.
      for (size_t k = 0; k < bestLen; ++k) insert(cur + k);
      cur += bestLen;
    } else {
      items.Literal(v[cur]);
      insert(cur);
      ++cur;
    }
  }
  return out;
}

// Returns the folder's index, adding it and its parents when new; -1 stands for the root. On an
// empty archive "data\maps\isle1" adds "data", "data\maps" and itself as 0, 1 and 2. Folders
// differing only in case share the record of the first spelling.
int ArchiveWriter::DirectoryIndex(std::string_view folder) {
  if (folder.empty()) return -1;
  // Parents first, so that every level of the tree has its own record.
  const size_t cut = folder.rfind('\\');
  if (cut != std::string_view::npos) DirectoryIndex(folder.substr(0, cut));
  std::string key = Lower(folder);
  auto it = directoryIndex_.find(key);
  if (it != directoryIndex_.end()) return it->second;
  directories_.emplace_back(folder);
  const int index = static_cast<int>(directories_.size() - 1);
  directoryIndex_.emplace(std::move(key), index);
  return index;
}

void ArchiveWriter::AddDirectory(std::string_view gamePath) { DirectoryIndex(NormalizePath(gamePath)); }

bool ArchiveWriter::AddEncoded(std::string_view gamePath, std::string stored, uint32_t unpackedSize,
                               const ArchiveFileOptions& options) {
  const std::string path = NormalizePath(gamePath);
  // The path as given is checked for a trailing separator because normalizing has already cut it
  // off, and a name ending in one is a folder.
  if (path.empty() || path.size() >= kMaxPath || gamePath.empty() || gamePath.back() == '\\' ||
      gamePath.back() == '/') {
    return false;
  }
  // Keeps the data offsets within 32 bits.
  if (dataBytes_ + stored.size() > 0xFFFF0000u) return false;
  // The last check, made before any directory is added, so a refused file leaves no folders
  // behind. Duplicates pass only when that fault is asked for.
  if (!paths_.insert(Lower(path)).second && !faults_.duplicatePaths) return false;
  const size_t cut = path.rfind('\\');
  File f;
  f.name = cut == std::string::npos ? path : path.substr(cut + 1);
  f.directory = cut == std::string::npos ? -1 : DirectoryIndex(std::string_view(path).substr(0, cut));
  // The size has to be read before the string is moved away on the next line.
  dataBytes_ += stored.size();
  f.stored = std::move(stored);
  f.unpackedSize = unpackedSize;
  f.options = options;
  files_.push_back(std::move(f));
  return true;
}

bool ArchiveWriter::AddFile(std::string_view gamePath, std::string_view data, const ArchiveFileOptions& options) {
  if (data.size() > 0x7FFFFFFFu) return false;
  std::string stored = BlockSizeOf(options.method) ? EncodeBlocks(data, options) : std::string(data);
  return AddEncoded(gamePath, std::move(stored), static_cast<uint32_t>(data.size()), options);
}

bool ArchiveWriter::AddFileBest(std::string_view gamePath, std::string_view data) {
  if (data.size() > 0x7FFFFFFFu) return false;
  ArchiveFileOptions options;
  std::string best(data);
  for (uint16_t method : {kMethodBlocks4K, kMethodBlocks16K}) {
    // Up to 4096 bytes both methods make one identical block, so the second attempt could gain
    // nothing.
    if (data.empty() || (method == kMethodBlocks16K && data.size() <= 4096)) continue;
    ArchiveFileOptions o;
    o.method = method;
    std::string packed = EncodeBlocks(data, o);
    // Strictly smaller, so a tie keeps the unpacked data, or the 4K blocks over the 16K ones.
    if (packed.size() < best.size()) {
      best = std::move(packed);
      options = o;
    }
  }
  return AddEncoded(gamePath, std::move(best), static_cast<uint32_t>(data.size()), options);
}

std::string ArchiveWriter::Build(ArchiveLayout* layout) const {
  ByteWriter w;
  ArchiveLayout l;
  for (const File& f : files_) {
    l.dataOffsets.push_back(static_cast<uint32_t>(w.size()));
    l.storedSizes.push_back(static_cast<uint32_t>(f.stored.size()));
    w.Bytes(f.stored);
  }
  // The name lists are built apart first, because the header in front of them states their sizes.
  ByteWriter dirNames, fileNames;
  for (const std::string& d : directories_) dirNames.CString(d);
  for (const File& f : files_) fileNames.CString(f.name);

  l.headerOffset = static_cast<uint32_t>(w.size());
  w.U32(0);  // not read by the engine
  w.U32(faults_.version);
  w.U32(static_cast<uint32_t>(dirNames.size()));
  w.U32(static_cast<uint32_t>(directories_.size()));
  w.U32(static_cast<uint32_t>(fileNames.size()));
  w.U32(static_cast<uint32_t>(files_.size()));
  l.directoryNamesOffset = static_cast<uint32_t>(w.size());
  w.Bytes(dirNames.bytes().data(), dirNames.size());
  l.fileNamesOffset = static_cast<uint32_t>(w.size());
  w.Bytes(fileNames.bytes().data(), fileNames.size());
  l.fileTableOffset = static_cast<uint32_t>(w.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    const File& f = files_[i];
    const ArchiveFileOptions& o = f.options;
    // Overrides change just the record, not the stored bytes, which lets a test describe good data
    // wrongly.
    w.U32(o.dataOffset.value_or(l.dataOffsets[i]));
    w.U32(o.storedSize.value_or(static_cast<uint32_t>(f.stored.size())));
    w.U32(o.unpackedSize.value_or(f.unpackedSize));
    w.I16(o.directoryIndex.value_or(static_cast<int16_t>(f.directory)));
    w.U16(0);
    w.U16(o.method);
    w.U16(0);
  }
  l.trailerOffset = static_cast<uint32_t>(w.size());
  w.U32(faults_.headerOffset.value_or(l.headerOffset));
  std::string image = w.str();
  // Cuts the finished image, so the layout handed back still describes the full one. A negative
  // value leaves the image whole.
  if (faults_.truncateTo >= 0 && static_cast<size_t>(faults_.truncateTo) < image.size()) {
    image.resize(static_cast<size_t>(faults_.truncateTo));
  }
  if (layout) *layout = std::move(l);
  return image;
}

bool ArchiveWriter::Write(const std::string& hostPath, std::string* error) const {
  return WriteHostFile(hostPath, Build(), error);
}

void PatchU32(std::string& image, size_t offset, uint32_t value) {
  // Low byte first: 0x01020304 is written as 04 03 02 01. The four bytes must lie inside the
  // image, as nothing here checks or extends it.
  for (int i = 0; i < 4; ++i) image[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace kvz::datakit
