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
  static constexpr uint32_t kMinMatch = 3;
  static constexpr uint32_t kMaxMatch = 18;
  static constexpr uint8_t kScrambleKey = 0xD3;

  virtual ~ArchiveUnpacker() = default;

  // Unpacks `packedLength` bytes into `destination`, writing at most `destinationSize` bytes.
  // Returns the number of bytes written; input that ends inside an item stops it. Every block
  // starts from a fresh ring (all spaces), so blocks unpack independently and in any order.
  uint32_t Decode(uint8_t* destination, uint32_t destinationSize, const uint8_t* packed, uint32_t packedLength);

  // True when the last Decode stopped because the destination was full while the input still
  // held a complete item: the block is longer than the room it was given.
  bool Overflowed() const { return overflowed_; }

 private:
  // The ring is not kept as such: a block's ring only ever holds that block's own output (or
  // the fill), so matches are copied straight from the bytes already written.
  bool overflowed_ = false;
};

}  // namespace kvz
