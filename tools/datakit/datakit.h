// Shared pieces of the data writers: a little-endian byte builder and file output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::datakit {

// Builds a binary file field by field, little-endian, fixed widths.
class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) { Raw(&v, 4); }
  void Bytes(const void* data, size_t n) { Raw(data, n); }
  void Bytes(std::string_view s) { Raw(s.data(), s.size()); }
  // The text and a terminating zero.
  void CString(std::string_view s) {
    Raw(s.data(), s.size());
    U8(0);
  }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Overwrites a 32-bit field written earlier.
  void PatchU32(size_t offset, uint32_t v);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  void Raw(const void* data, size_t n);
  std::vector<uint8_t> bytes_;
};

// Writes a file at a host path through a temporary name beside it, renamed over the old file
// when complete. False with a message in `error` when it cannot.
bool WriteHostFile(const std::string& hostPath, std::string_view contents, std::string* error = nullptr);

// Writes a file below `root` at a game path ('\' separators), creating the folders on the way.
// Returns false with a message on stderr when it cannot.
bool WriteGameFile(const std::string& root, std::string_view gamePath, std::string_view contents);

}  // namespace kvz::datakit
