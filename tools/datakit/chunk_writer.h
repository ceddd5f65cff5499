// Writer of chunk container files for tests and the demo folder, built in memory on its own
// (not with the engine's writer), so that the two can be checked against each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/datakit.h"

namespace kvz::datakit {

class ChunkFileBuilder {
 public:
  ChunkFileBuilder(uint32_t type, uint32_t version) : type_(type), version_(version) {}

  // Appends a chunk; keys may repeat, bodies may be empty.
  ChunkFileBuilder& Add(uint32_t key, std::string_view body);
  ChunkFileBuilder& Add(uint32_t key, const ByteWriter& body) { return Add(key, body.str()); }
  // The same chunk, body given as 32-bit words.
  ChunkFileBuilder& AddU32s(uint32_t key, const std::vector<uint32_t>& words);

  // The file: the 32-byte header, the bodies in the order added, the directory.
  std::string Build() const;
  // Writes Build() below `root` at a game path.
  bool Write(const std::string& root, std::string_view gamePath) const;

 private:
  struct Chunk {
    uint32_t key;
    std::string body;
  };
  uint32_t type_;
  uint32_t version_;
  std::vector<Chunk> chunks_;
};

}  // namespace kvz::datakit
