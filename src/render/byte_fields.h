// Little-endian fields of a chunk body read by offset, field by field; a field that lies beyond
// the body reads as zero, so a short record never reads outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvz {

class ByteFields {
 public:
  ByteFields(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteFields(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  size_t size() const { return size_; }
  bool Has(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }

  uint8_t U8(size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
  uint16_t U16(size_t offset) const {
    if (!Has(offset, 2)) return 0;
    return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  uint32_t U32(size_t offset) const {
    if (!Has(offset, 4)) return 0;
    const uint8_t* p = data_ + offset;
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  }
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  float F32(size_t offset) const {
    const uint32_t bits = U32(offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A zero-padded name field of `width` bytes: the text up to its first zero byte, at most
  // width - 1 characters, so the stored copy always ends with a terminator.
  std::string Name(size_t offset, size_t width) const {
    std::string out;
    for (size_t i = 0; i + 1 < width; ++i) {
      const uint8_t c = U8(offset + i);
      if (c == 0) break;
      out.push_back(static_cast<char>(c));
    }
    return out;
  }
  // The same name copied into a char array of `width` bytes, zero-filled behind the text.
  void NameInto(size_t offset, char* out, size_t width) const {
    std::memset(out, 0, width);
    const std::string name = Name(offset, width);
    std::memcpy(out, name.data(), name.size());
  }
  template <size_t N>
  void NameInto(size_t offset, char (&out)[N]) const {
    NameInto(offset, out, N);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace kvz
