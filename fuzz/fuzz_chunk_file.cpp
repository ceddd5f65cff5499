// Fuzz target of the chunk reader: arbitrary bytes as a file image; whatever opens is walked,
// every body read, and the entries written again with the datakit read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/chunk_writer.h"
#include "render/chunk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::ChunkFileReader reader(data, size);
  if (!reader.is_open()) {
    if (reader.type() != 0 || reader.next_entry(nullptr) != nullptr || reader.chunk_size(0) != 0) std::abort();
    return 0;
  }
  kvz::datakit::ChunkFileBuilder again(reader.type(), reader.version());
  std::vector<std::string> bodies;
  for (const kvz::ChunkDirEntry* e = reader.next_entry(nullptr); e; e = reader.next_entry(e)) {
    if (reader.chunk_size(e->key) != reader.find_entry(e->key)->size) std::abort();
    std::vector<uint8_t> body;
    const int result = reader.read_entry(body, e);
    if (result == kvz::ChunkFileReader::kOk) {
      if (body.size() != e->size) std::abort();
      bodies.emplace_back(body.begin(), body.end());
    } else if (result == kvz::ChunkFileReader::kShortRead) {
      if (uint64_t{e->offset} + e->size <= size) std::abort();  // it was all there
      bodies.emplace_back();
    } else {
      std::abort();
    }
    again.Add(e->key, bodies.back());
    // A buffer one byte too small is refused untouched.
    if (e->size > 0 && e->size < 4096) {
      std::vector<uint8_t> small(e->size - 1, 0xEE);
      if (reader.read_entry(small.data(), small.size(), e) != kvz::ChunkFileReader::kTooLarge) std::abort();
      for (uint8_t b : small) {
        if (b != 0xEE) std::abort();
      }
    }
  }
  const std::string rebuilt = again.Build();
  kvz::ChunkFileReader second(rebuilt.data(), rebuilt.size());
  if (!second.is_open() || second.type() != reader.type() || second.version() != reader.version()) std::abort();
  size_t i = 0;
  for (const kvz::ChunkDirEntry* e = second.next_entry(nullptr); e; e = second.next_entry(e), ++i) {
    std::vector<uint8_t> body;
    if (i >= bodies.size() || second.read_entry(body, e) != 0) std::abort();
    if (std::string(body.begin(), body.end()) != bodies[i]) std::abort();
  }
  if (i != bodies.size()) std::abort();
  return 0;
}
