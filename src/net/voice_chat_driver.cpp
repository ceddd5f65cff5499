// What the voice chat uses of the network driver: the per-sender reorder queues of received
// voice datagrams and the sending of one voice packet through the transport.
#include <algorithm>

#include "net/datagram.h"
#include "net/net_driver.h"

namespace kvz {
namespace {

bool ValidNetId(int netId) { return netId >= 0 && netId < kNetIdSlots; }

}  // namespace

int CNetDriver::PeekVoice(int sender) const {
  if (!ValidNetId(sender) || voiceQueues_[sender].empty()) return -1;
  return static_cast<int>(voiceQueues_[sender].front().size() - kDatagramHeaderSize);
}

void CNetDriver::TakeVoice(int sender, uint8_t* out) {
  if (!ValidNetId(sender) || voiceQueues_[sender].empty()) return;
  const std::vector<uint8_t>& datagram = voiceQueues_[sender].front();
  const DatagramHeader h = ReadDatagramHeader(datagram.data());
  if (out != nullptr) std::copy(datagram.begin() + kDatagramHeaderSize, datagram.end(), out);
  lastVoiceConsumed_[sender] = static_cast<int32_t>(h.id);
  voiceQueues_[sender].pop_front();
}

void CNetDriver::ClearVoiceQueues() {
  for (auto& queue : voiceQueues_) queue.clear();
}

int CNetDriver::SendVoice(const uint8_t* payload, int size, int player) {
  if (!endpoint_ || payload == nullptr || size <= 0) return -1;
  const int netId = PlayerToNetId(player);
  if (netId == -1) return -1;
  const int own = isServer_ ? kServerNetId : endpoint_->ConfirmedNetId();
  if (!ValidNetId(own)) return -1;
  DatagramHeader h;
  h.type = NETMSG_VOICE;
  h.destination = isServer_ ? netId : kServerNetId;
  h.source = own;
  h.id = voiceSendIds_[own]++;
  return endpoint_->SendDatagram(h, payload, static_cast<size_t>(size), h.destination, nullptr);
}

}  // namespace kvz
