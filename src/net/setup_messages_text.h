// The setup screen's messages (100-113) and the lobby's datagrams as text, one field a line, for
// kvz-net decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/datagram_text.h"

namespace kvz {

// A setup message: its type, its resent flag and its fields; false with the reason when its
// decoder refuses it.
bool DescribeSetupMessage(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason);
// A 24-byte lobby datagram: version, type, length, address, acknowledgement, tick and data.
bool DescribeLobbyMessage(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason);
// Makes kvz-net decode game describe the types 100-113 with DescribeSetupMessage.
void RegisterSetupMessageDescribers();

}  // namespace kvz
