// The loopback queue: see loopback_queue.h.
#include "net/loopback_queue.h"

#include <algorithm>
#include <cstring>

#include "base/log_manager.h"

namespace kvz {

bool LoopbackQueue::Push(const uint8_t* message, size_t length, int sender) {
  if (records_.size() >= kCapacity) {
    LogNet("\nGS: loopback queue full (%d messages): message of type %d dropped", static_cast<int>(kCapacity),
           length > 0 && message != nullptr ? message[0] : -1);
    return false;
  }
  // With 10 records prepared, the eleventh waiting message logs and raises made_ to 11; the line
  // returns only when the queue grows deeper than ever before.
  if (records_.size() >= made_) {
    LogNet("\nGS: Creating extended L.C. buffer");
    ++made_;
  }
  Record& r = records_.emplace_back();
  // A longer message is cut, not refused.
  r.length = static_cast<uint16_t>(std::min(length, kMaxGameMessage));
  // The check lets a null message pass when its length is 0.
  if (r.length > 0) std::memcpy(r.bytes.data(), message, r.length);
  r.sender = sender;
  return true;
}

int LoopbackQueue::Pop(uint8_t* buffer, int& sender) {
  if (records_.empty()) return -1;
  const Record& r = records_.front();
  std::memcpy(buffer, r.bytes.data(), r.length);
  sender = r.sender;
  // Copied first, because pop_front destroys the record r refers to.
  const int length = r.length;
  records_.pop_front();
  return length;
}

}  // namespace kvz
