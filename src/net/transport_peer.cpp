// What both transport endpoints share: the send queue, the in-order queues, names, pings, the
// sockets and the rebuilding of GameToNetTable at the end of a session start.
#include <cstring>

#include "base/log_manager.h"
#include "net/transport.h"

namespace kvz {

using platform::net::SocketAddress;
using platform::net::UdpSocket;

void NetEvent::Clear() {
  netId = -1;
  name.clear();
  for (int32_t& id : lost) id = -1;
}

// ---------------------------------------------------------------- InOrderQueue

bool InOrderQueue::Accepts(uint32_t id) const {
  // The signed difference orders ids across the wrap: after 0xFFFFFFFE, id 1 is 3 ahead and
  // therefore new. Zero or less means already delivered.
  if (static_cast<int32_t>(id - lastDelivered) <= 0) return false;
  if (id - lastDelivered > kReceiveWindow) return false;
  return records.find(id) == records.end();
}

// Tells an id too far ahead from an old or repeated one, which Accepts refuses alike. The client
// acknowledges the old ones but not those beyond the window.
bool InOrderQueue::BeyondWindow(uint32_t id) const {
  return static_cast<int32_t>(id - lastDelivered) > 0 && id - lastDelivered > kReceiveWindow;
}

// The id is copied before the record is moved from. When false is returned, the caller's record is
// untouched.
bool InOrderQueue::Insert(ReceivedRecord&& record) {
  const uint32_t id = record.header.id;
  if (!Accepts(id)) return false;
  records.emplace(id, std::move(record));
  return true;
}

ReceivedRecord* InOrderQueue::Next() {
  // Only the id right after lastDelivered is handed out. With 5 delivered and 7 and 8 held, this
  // returns null until 6 arrives.
  if (records.empty()) return nullptr;
  auto first = records.begin();
  return first->first == lastDelivered + 1 ? &first->second : nullptr;
}

// Moves on by one even if that id is not stored, so a call without a successful Next skips a
// number.
void InOrderQueue::PopNext() {
  if (!records.empty() && records.begin()->first == lastDelivered + 1) records.erase(records.begin());
  ++lastDelivered;
}

void InOrderQueue::Reset() {
  records.clear();
  // Fits a sender whose ids begin at 1.
  lastDelivered = 0;
  lastRelayed = 0;
}

// ---------------------------------------------------------------- NetPeer

NetPeer::NetPeer(NetContext& context) : context_(context) {
  // A new endpoint starts on the setup screen.
  context_.firstSession = 1;
}

NetPeer::~NetPeer() = default;

void NetPeer::SetOwnName(const std::string& name) { ownName_ = name.substr(0, kMaxPlayerName); }

// The own name takes precedence over whatever is stored under the same id. The pointer leads to a
// member, so copy the string if the name may be changed or freed meanwhile.
const std::string* NetPeer::NameOf(int netId) const {
  if (netId < 0 || netId >= kNetIdSlots) return nullptr;
  if (netId == ownNameEntry_) return &ownName_;
  return hasName_[netId] ? &names_[netId] : nullptr;
}

void NetPeer::StoreName(int netId, const std::string& name) {
  if (netId < 0 || netId >= kNetIdSlots) return;
  names_[netId] = name.substr(0, kMaxPlayerName);
  hasName_[netId] = true;
}

void NetPeer::FreeName(int netId) {
  if (netId < 0 || netId >= kNetIdSlots) return;
  names_[netId].clear();
  hasName_[netId] = false;
}

// Clears every stored entry; the own name is kept apart in ownName_, so NameOf still finds it.
void NetPeer::FreeNamesButOwn() {
  for (int i = 0; i < kNetIdSlots; ++i) FreeName(i);
}

// started is set only after Startup succeeded, which lets StopSockets pair each success with one
// Cleanup.
bool NetPeer::StartSockets() {
  if (!context_.Sockets().Startup()) return false;
  sockets_.hostName = context_.Sockets().HostName();
  sockets_.ownAddress = context_.Sockets().OwnAddress(0);
  sockets_.started = true;
  return true;
}

void NetPeer::StopSockets() {
  if (!sockets_.started) return;
  context_.Sockets().Cleanup();
  sockets_.started = false;
}

// A negative port skips Bind and leaves the choice of port to the system. If any step fails, the
// half-prepared socket is released by its unique_ptr and the caller gets null.
std::unique_ptr<UdpSocket> NetPeer::OpenSocket(int port, bool broadcast) {
  std::unique_ptr<UdpSocket> socket = context_.Sockets().Open();
  if (!socket) return nullptr;
  if (broadcast && !socket->SetBroadcast(true)) return nullptr;
  if (port >= 0 && !socket->Bind(static_cast<uint16_t>(port))) return nullptr;
  return socket;
}

void NetPeer::Drain(UdpSocket* socket) {
  if (socket == nullptr) return;
  uint8_t buffer[kMaxDatagramSize];
  SocketAddress from;
  // The limit keeps a steady stream of arriving datagrams from holding the caller here; errors
  // count as reads too.
  for (int i = 0; i < kMaxReadsPerUpdate; ++i) {
    const int n = socket->ReceiveFrom(buffer, sizeof buffer, from);
    if (n == platform::net::kWouldBlock) break;
  }
}

// Hands over datagrams that pass CheckDatagram until the socket is empty, the limit is reached or
// the handler returns false. The payload pointer is valid just during the handler's call.
void NetPeer::ReadDatagrams(bool discovery, const char* what, const DatagramHandler& handle) {
  UdpSocket* socket = discovery ? sockets_.discoverySocket.get() : sockets_.gameSocket.get();
  if (socket == nullptr) return;
  uint8_t buffer[kMaxDatagramSize];
  for (int i = 0; i < kMaxReadsPerUpdate; ++i) {
    SocketAddress from;
    // The game socket is read through ReceiveRaw and not through the pointer above, because the
    // client's handler may replace that socket during the loop and the pointer would then dangle.
    const int n = discovery ? socket->ReceiveFrom(buffer, sizeof buffer, from) : ReceiveRaw(buffer, sizeof buffer, from);
    if (n == platform::net::kWouldBlock) break;
    if (n < 0) continue;  // one that could not be read; others may wait
    DatagramHeader h;
    std::string reason;
    if (!CheckDatagram(buffer, static_cast<size_t>(n), h, reason)) {
      context_.LogDropped(from.ip, what, reason.c_str());
      continue;
    }
    if (!handle(h, buffer + kDatagramHeaderSize, from)) break;
  }
}

// Does not need the game socket, so it works while there is none. The receiver sees a new source
// port each time and can recognise the sender by ip alone.
int NetPeer::SendThroughTemporary(const SocketAddress& to, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<UdpSocket> socket = OpenSocket(-1, false);
  if (!socket) return -1;
  return socket->SendTo(to, bytes.data(), bytes.size());
}

int NetPeer::SendBuilt(DatagramHeader header, const uint8_t* payload, size_t size, UdpSocket* socket,
                       const SocketAddress& to, const SocketAddress* address) {
  if (size > kMaxDatagramPayload) return -1;
  header.tag = tag_;
  header.length = static_cast<uint16_t>(size);
  const std::vector<uint8_t> bytes = BuildDatagram(header, payload, size);
  if (address != nullptr) return SendThroughTemporary(*address, bytes);
  // An ip of 0 means no peer is chosen yet.
  if (socket == nullptr || to.ip == 0) return -1;
  return socket->SendTo(to, bytes.data(), bytes.size());
}

// Queued before it is sent, so a failed first send is repeated like a lost one. The address is not
// kept in the record; a resend has to find it again from the net id.
int NetPeer::SendReliable(DatagramHeader header, const uint8_t* payload, size_t size, int to,
                          const SocketAddress* address) {
  header.length = static_cast<uint16_t>(size);
  header.tag = tag_;
  SendRecord record;
  record.header = header;
  record.bytes = BuildDatagram(header, payload, size);
  record.to = to;
  record.lastSend = Now();
  record.sends = 1;
  sendQueue_.push_back(std::move(record));
  return SendDatagram(header, payload, size, to, address);
}

void NetPeer::RemoveQueuedFor(int to) {
  sendQueue_.remove_if([to](const SendRecord& r) { return r.to == to; });
}

bool NetPeer::RemoveQueued(uint32_t id, int to, int type) {
  for (auto it = sendQueue_.begin(); it != sendQueue_.end(); ++it) {
    // All three must match, since ids repeat between message types and between receivers.
    if (it->header.id == id && it->to == to && it->header.type == type) {
      sendQueue_.erase(it);
      return true;
    }
  }
  return false;
}

// One measurement runs at a time. Later datagrams do not overwrite its start time.
void NetPeer::StartPing(PingRecord& ping, uint32_t id, int type) {
  if (ping.pending) return;
  ping.id = static_cast<int32_t>(id);
  ping.type = type;
  ping.timeSent = Now();
  ping.pending = 1;
}

void NetPeer::CompletePing(PingRecord& ping, uint32_t id, int type) {
  // Only the answer to the very datagram that started the measurement ends it.
  if (!ping.pending || ping.id != static_cast<int32_t>(id) || ping.type != type) return;
  ping.roundTrip = Now() - ping.timeSent;
  ping.pending = 0;
}

std::string NetPeer::AddressText(uint32_t address) { return platform::net::FormatDottedQuad(address); }

void NetPeer::CreateNetIdMap() {
  netIdMap_.emplace();
  // A -1 left in the map means that nobody in the new session had this old net id.
  netIdMap_->fill(-1);
}

int NetPeer::CountedAnswers() const {
  int counted = 0;
  for (uint8_t r : ready_) counted += r ? 1 : 0;
  return counted;
}

void NetPeer::ClearAnswers() {
  std::memset(ready_, 0, sizeof ready_);
  collecting_ = 0;
}

// Turns the old net ids in the table into the new ones by way of netIdMap_, and reports the
// players who have no new id. Without a map there is nothing to translate.
void NetPeer::RebuildGameToNetTable() {
  if (!netIdMap_) return;
  const std::array<int32_t, kNetIdSlots>& map = *netIdMap_;
  // Read before the slots are cleared below; afterwards the table would look empty in every
  // session.
  const bool firstSession = context_.GameToNetEmpty();
  // The players of the old session who are not in the new one are gone.
  for (const GameToNetSlot& slot : context_.gameToNet) {
    if (slot.netId < 0 || slot.netId >= kNetIdSlots || map[slot.netId] != -1) continue;
    context_.ReportPlayerLost(slot.netId, 0);
    context_.ReportStatus(4, slot.netId);
  }
  // Net ids are given anew: a departed player's old id may now be another's.
  context_.ForgetDeparted();
  int32_t oldNetIds[kNetIdSlots];
  for (int s = 0; s < kNetIdSlots; ++s) {
    // The old ids are kept aside because old and new ones overlap. If 1 becomes 2 and 2 becomes 1,
    // changing them in place would find the first slot again when looking for 2 and leave the
    // second unchanged.
    oldNetIds[s] = context_.gameToNet[s].netId;
    context_.gameToNet[s].netId = -1;
  }
  for (int i = 0; i < kNetIdSlots; ++i) {
    if (map[i] == -1) continue;
    if (firstSession) {
      // In a first session the slot number is the net id itself.
      context_.gameToNet[i].netId = map[i];
      context_.gameToNet[i].player = map[i];
      continue;
    }
    for (int s = 0; s < kNetIdSlots; ++s) {
      if (oldNetIds[s] == i) {
        // The player keeps the slot and its player field, just the net id changes: if slot 4 held
        // id 3 and map[3] is 1, slot 4 now holds 1.
        context_.gameToNet[s].netId = map[i];
        break;
      }
    }
  }
}

}  // namespace kvz
