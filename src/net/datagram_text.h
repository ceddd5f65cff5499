// Datagrams and game messages as text, one field a line ("NAME VALUE") in the order of their
// layout: what kvz-net decode prints. The game messages' codecs plug in by type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvz {

class FieldPrinter {
 public:
  void Int(std::string_view name, int64_t value);
  void Id(std::string_view name, uint32_t value);     // 0x%08x (EntityIDs)
  void Float(std::string_view name, float value);     // %.6f
  void Text(std::string_view name, std::string_view value);  // in double quotes
  void Address(std::string_view name, uint32_t ip);   // a.b.c.d
  void Hex(std::string_view name, const uint8_t* data, size_t size);
  void Line(std::string_view name, std::string_view value);
  // The lines of another printer after these.
  void Append(const FieldPrinter& other);
  const std::string& Out() const { return out_; }

 private:
  std::string out_;
};

// Prints the fields of a game message after its type and resent bytes, or refuses it with the
// reason. Each type's codec registers one.
using GameMessageDescriber = bool (*)(const uint8_t* message, size_t size, FieldPrinter& out, std::string& reason);
void RegisterGameMessageDescriber(int type, GameMessageDescriber describer);

// One datagram: its header, its payload and, for data, the SafeID and the game message. False
// with the reason when the datagram or a codec refuses it.
bool DescribeDatagram(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason);
// One game message (without SafeID): its type, its resent flag and what its codec prints; a
// type whose codec is not registered shows the rest of its bytes.
bool DescribeGameMessage(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason);

}  // namespace kvz
