// Faults on what this process sends: see fault_injector.h.
#include "platform/net/fault_injector.h"

#include <algorithm>

namespace kvz::platform::net {

namespace {

// How much longer than the longest delay a held-back copy waits at most.
constexpr uint32_t kReorderExtra = 30;
// The loss counts kept under a loss limit; past this many they start again (a resend follows
// its datagram within seconds, long before so many others were lost).
constexpr size_t kLossCountsKept = 1 << 16;

// FNV-1a over the address and the bytes.
uint64_t DatagramKey(const SocketAddress& to, const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  // Bytes are taken out by shifts, low byte first, so the key does not depend on the byte order of
  // the machine.
  for (int shift = 0; shift < 32; shift += 8) mix(static_cast<uint8_t>(to.ip >> shift));
  mix(static_cast<uint8_t>(to.port));
  mix(static_cast<uint8_t>(to.port >> 8));
  for (size_t i = 0; i < size; ++i) mix(data[i]);
  return hash;
}

}  // namespace

// Send takes a count of 0 as lost. A fault with probability 0 makes no draw, so which faults are
// enabled also changes how the random sequence is used up; the same seed, spec and sequence of
// calls repeat the same faults.
FaultCopies DrawFaults(const FaultSpec& spec, std::mt19937& random) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  FaultCopies copies;
  if (spec.loss > 0.0 && chance(random) < spec.loss) return copies;
  copies.count = (spec.duplicate > 0.0 && chance(random) < spec.duplicate) ? 2 : 1;
  // Each copy draws its own delay, so the two copies of a duplicate may go out at different times
  // and in either order.
  for (int i = 0; i < copies.count; ++i) {
    uint32_t delay = spec.delayMin;
    if (spec.delayMax > spec.delayMin) {
      delay = std::uniform_int_distribution<uint32_t>(spec.delayMin, spec.delayMax)(random);
    }
    if (spec.reorder > 0.0 && chance(random) < spec.reorder) {
      // Beyond the longest ordinary delay, so that datagrams sent shortly afterwards can overtake
      // it: with a delay of 0-150 it waits 151 to 180 ms.
      delay = spec.delayMax + std::uniform_int_distribution<uint32_t>(1, kReorderExtra)(random);
    }
    copies.delay[i] = delay;
  }
  return copies;
}

FaultInjector::FaultInjector(const FaultSpec& spec, std::function<uint32_t()> clock)
    : spec_(spec), clock_(std::move(clock)), random_(spec.seed) {}

void FaultInjector::Send(std::shared_ptr<SendFunction> through, const SocketAddress& to, const uint8_t* data,
                         size_t size) {
  FaultCopies copies = DrawFaults(spec_, random_);
  if (copies.count == 0 && spec_.lossLimit > 0) {
    if (losses_.size() >= kLossCountsKept) losses_.clear();
    // A datagram not seen before starts at 0. With a limit of 3, the first three drawn losses
    // stand and later ones are redrawn below. Deliveries do not reset the count.
    uint32_t& lost = losses_[DatagramKey(to, data, size)];
    if (lost < spec_.lossLimit) {
      ++lost;
    } else {
      FaultSpec delivered = spec_;
      // With no loss the new draw gives at least one copy, which can still be duplicated,
      // reordered or delayed.
      delivered.loss = 0.0;
      copies = DrawFaults(delivered, random_);
    }
  }
  const uint32_t now = clock_();
  for (int i = 0; i < copies.count; ++i) {
    if (copies.delay[i] == 0) {
      (*through)(to, std::vector<uint8_t>(data, data + size));
    } else {
      // The held copy has its own bytes and a share of `through`, so neither the caller's buffer
      // nor its pointer has to last until Pump sends it.
      held_.push_back({now + copies.delay[i], order_++, through, to, std::vector<uint8_t>(data, data + size)});
    }
  }
}

void FaultInjector::Pump() {
  if (held_.empty()) return;
  const uint32_t now = clock_();
  // The signed difference stays right when the 32-bit clock wraps: due at 0xFFFFFFF0 and now 5
  // gives 21, so it is due.
  auto due = [now](const HeldDatagram& h) { return static_cast<int32_t>(now - h.due) >= 0; };
  // Due datagrams leave `held_` before any is sent, so a send function that calls back into Send
  // cannot disturb this loop.
  std::vector<HeldDatagram> ready;
  for (auto it = held_.begin(); it != held_.end();) {
    if (due(*it)) {
      ready.push_back(std::move(*it));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(ready.begin(), ready.end(), [](const HeldDatagram& a, const HeldDatagram& b) {
    const int32_t d = static_cast<int32_t>(a.due - b.due);
    // std::sort does not keep the order of equals, so those due at the same time go by the order
    // in which they were queued.
    return d != 0 ? d < 0 : a.order < b.order;
  });
  for (const HeldDatagram& h : ready) (*h.through)(h.to, h.bytes);
}

}  // namespace kvz::platform::net
