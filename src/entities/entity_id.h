// The 32-bit name of an entity across the whole program: its owner's player number in the top
// four bits and that player's running serial below. Save games, game messages, mission events
// and every entity list use it; the entity table turns it back into the entity.
#pragma once

#include <cstdint>

namespace kvz {

using EntityID = uint32_t;

// "No entity" (-1 as a signed number).
constexpr EntityID kNoEntity = 0xFFFFFFFFu;
// Ids from here up would name players 13-15: they are never registered and never found.
constexpr EntityID kFirstInvalidEntityID = 0xD0000000u;

constexpr int EntityIdOwner(EntityID id) { return static_cast<int>(id >> 28); }
constexpr uint32_t EntityIdSerial(EntityID id) { return id & 0x0FFFFFFFu; }
constexpr EntityID MakeEntityID(int owner, uint32_t serial) {
  return (static_cast<uint32_t>(owner) << 28) | (serial & 0x0FFFFFFFu);
}
constexpr bool IsValidEntityID(EntityID id) { return id < kFirstInvalidEntityID; }

}  // namespace kvz
