// Chunk container files assembled field by field.
#include "datakit/chunk_writer.h"

namespace kvz::datakit {

// Collects keyed chunks and serialises them as a header, the bodies and a directory of key, offset
// and size. Each body is copied, so the caller's buffer may go once the call returns.
ChunkFileBuilder& ChunkFileBuilder::Add(uint32_t key, std::string_view body) {
  chunks_.push_back({key, std::string(body)});
  return *this;
}

ChunkFileBuilder& ChunkFileBuilder::AddU32s(uint32_t key, const std::vector<uint32_t>& words) {
  ByteWriter w;
  for (uint32_t v : words) w.U32(v);
  return Add(key, w);
}

std::string ChunkFileBuilder::Build() const {
  ByteWriter w;
  w.U32(0xCABADABA);
  w.U32(type_);
  w.U32(version_);
  w.U32(0);  // directory offset, patched below
  w.Zeros(16);
  std::vector<uint32_t> offsets;
  for (const Chunk& c : chunks_) {
    // Offsets count from the start of the file; the first body lies at 32, after four words and 16
    // zero bytes.
    offsets.push_back(static_cast<uint32_t>(w.size()));
    w.Bytes(c.body);
  }
  // Byte 12 is the fourth header word, and the directory starts where the bodies end.
  w.PatchU32(12, static_cast<uint32_t>(w.size()));
  w.U32(static_cast<uint32_t>(chunks_.size()));
  for (size_t i = 0; i < chunks_.size(); ++i) {
    w.U32(chunks_[i].key);
    w.U32(offsets[i]);
    w.U32(static_cast<uint32_t>(chunks_[i].body.size()));
  }
  return w.str();
}

bool ChunkFileBuilder::Write(const std::string& root, std::string_view gamePath) const {
  return WriteGameFile(root, gamePath, Build());
}

}  // namespace kvz::datakit
