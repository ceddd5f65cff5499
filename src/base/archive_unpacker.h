// Expands one packed block of the archive: LZSS over a 4096-byte ring, then every output byte
// XORed with a fixed key.
#pragma once

#include <cstdint>

namespace kvz {

class ArchiveUnpacker {
 public:
  static constexpr uint32_t kRingSize = 4096;
  static constexpr uint8_t kRingFill = 0x20;
  static constexpr uint32_t kRingStart = 4078;
  static constexpr uint8_t kScrambleKey = 0xD3;

  virtual ~ArchiveUnpacker() = default;

  // Unpacks `packedLength` bytes into `destination`, writing at most `destinationSize` bytes.
  // Returns the number of bytes written; input that ends inside an item stops it.
  uint32_t Decode(uint8_t* destination, uint32_t destinationSize, const uint8_t* packed, uint32_t packedLength);

 private:
  uint8_t ring_[kRingSize];
};

}  // namespace kvz
