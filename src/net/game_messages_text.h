// The game messages as text for kvz-net: one describer per type, printing the fields of its
// layout in order with the message codecs, or refusing what a codec refuses.
#pragma once

namespace kvz {

// Registers the describers of the game message types with the datagram printer. The weather
// record index is checked against the largest schedule a mission has (256 records).
void RegisterGameMessageDescribers();

}  // namespace kvz
