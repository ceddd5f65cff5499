// The game server's loopback queue: messages the server addresses to the computer players it
// hosts (and its own hello to itself) are handled by its own dispatcher, in the order sent, as if
// they had arrived from the network.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "net/game_messages.h"

namespace kvz {

class LoopbackQueue {
 public:
  // At most this many messages wait; a further one is dropped with a log line.
  static constexpr size_t kCapacity = 1024;
  // Records made in advance when the session has computer players; later ones are made on demand.
  static constexpr size_t kPrepared = 10;

  // Queues a message (at most kMaxGameMessage bytes are kept) from `sender`. False when full.
  bool Push(const uint8_t* message, size_t length, int sender);
  // The oldest message into `buffer` (room for kMaxGameMessage bytes) and its sender: its length,
  // or -1 when the queue is empty.
  int Pop(uint8_t* buffer, int& sender);
  bool Empty() const { return records_.empty(); }
  size_t Size() const { return records_.size(); }
  void Clear() { records_.clear(); }

 private:
  struct Record {
    std::array<uint8_t, kMaxGameMessage> bytes;
    uint16_t length = 0;
    int sender = -1;
  };
  std::deque<Record> records_;
  size_t made_ = kPrepared;  // records made so far (the prepared ones count as made)
};

}  // namespace kvz
