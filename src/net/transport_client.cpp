// The client endpoint of the transport (net ids 0-6): it finds servers, connects, learns the
// session from the server, exchanges data with everyone through the server, keeps the server
// awake with pings, and after the server is lost probes the players ranked above it until one
// of them calls it back or it must become the server itself.
#include <algorithm>

#include "base/log_manager.h"
#include "net/transport.h"

namespace kvz {

using platform::net::SocketAddress;

// Before the connection stands, the ip alone has to match, because the server answers from a
// socket whose port is not known yet. Once connected, the sender must equal the whole address
// HandleConnAck recorded. An ip of 0 means no server is chosen, so nothing matches.
bool NetClient::FromServer(const SocketAddress& from) const {
  if (serverAddress_.ip == 0 || from.ip != serverAddress_.ip) return false;
  return !connected_ || from == serverSendAddress_;
}

// Compares the ip and ignores the port, since players answer each other through temporary sockets
// with changing ports. The net id check comes first because it guards the array index, and an
// entry with address 0 matches nobody.
bool NetClient::FromPlayer(int netId, const SocketAddress& from) const {
  return IsClientNetId(netId) && context_.playerAddress[netId].address != 0 &&
         context_.playerAddress[netId].address == from.ip;
}

// Update asks this before it touches lastHeard_ or looks at the tag, so a refused datagram neither
// keeps the connection alive nor gets an acknowledgement. The server argument is the result of
// FromServer for the same sender.
bool NetClient::Admits(const DatagramHeader& h, const SocketAddress& from, bool server) const {
  switch (h.type) {
    case NETMSG_FORCECON:
      return true;  // a new server's call, checked against the players' addresses
    case NETMSG_ACK:
      // While the server is lost, the players ranked above answer the probes.
      return server || (Reconnecting() && FromPlayer(h.source, from));
    case NETMSG_PING:
      // A player ranked below probes whether this one is alive.
      return h.source == kServerNetId ? server : FromPlayer(h.source, from);
    default:
      // Everything else a client hears comes from its server.
      return server;
  }
}

// Returns 0 when the queue refuses the record: a duplicate, an id already delivered, or one beyond
// the window. The std::move is just a cast, so the type can still be read from the record in the
// same expression.
int NetClientBase::InsertReceived(ReceivedRecord&& record) {
  return queues_[SequenceOf(record.header.type)].Insert(std::move(record)) ? 1 : 0;
}

// A failure of StartSockets is not reported here; it leaves sockets_.started unset, and Connect
// then returns 0.
NetClient::NetClient(NetContext& context) : NetClientBase(context) {
  state_ = kStateConnecting;
  StartSockets();
}

// Shutdown may have run before. A second run finds connected_ and sockets_.started already
// cleared, so Cleanup is not called twice for one Startup.
NetClient::~NetClient() { Shutdown(); }

// ---------------------------------------------------------------- sockets and sending

int NetClient::SendDatagram(DatagramHeader header, const uint8_t* payload, size_t size, int /*to*/,
                            const SocketAddress* address) {
  // The destination net id does not steer the datagram, it just travels in the header. Without an
  // explicit address everything goes to serverAddress_ on the game socket, and with one it goes
  // through a temporary socket.
  const int result = SendBuilt(header, payload, size, sockets_.gameSocket.get(), serverAddress_, address);
  // These types get an answer that can end a round-trip measurement. StartPing ignores the call
  // while a measurement is running, so a resend does not restart the time.
  if (result >= 0 &&
      (header.type == NETMSG_CONNECT || header.type == NETMSG_DATA || header.type == NETMSG_PING)) {
    StartPing(ping_, header.id, header.type);
  }
  return result;
}

// The socket is looked up on every read because a handler can call Connect in the middle of the
// reading loop, which replaces it or, if opening fails, leaves it null. kWouldBlock then ends the
// loop as if nothing were waiting.
int NetClient::ReceiveRaw(uint8_t* buffer, size_t capacity, SocketAddress& from) {
  if (!sockets_.gameSocket) return platform::net::kWouldBlock;
  return sockets_.gameSocket->ReceiveFrom(buffer, capacity, from);
}

// Sent once without entering the send queue, so nothing repeats it if it is lost.
int NetClient::SendHeader(DatagramHeader header) { return SendDatagram(header, nullptr, 0, kServerNetId, nullptr); }

int NetClient::SendToAddress(const std::vector<uint8_t>& datagram, uint32_t address) {
  return SendThroughTemporary({address, kGamePort}, datagram);
}

// Keeps the id and swaps source and destination, so the sender finds its record by id and player:
// data 7 from player 3 to player 1 is acknowledged as 7 from 1 to 3. Acknowledgements are not
// queued; if one is lost, the resent datagram brings another.
void NetClient::SendAckFor(const DatagramHeader& h, const SocketAddress* address) {
  DatagramHeader ack;
  ack.type = NETMSG_ACK;
  ack.id = h.id;
  ack.destination = h.source;
  ack.source = h.destination;
  SendDatagram(ack, nullptr, 0, h.source, address);
}

// The checks come before an id is taken. A number used up without a datagram would leave a gap,
// and an in-order queue on the other side would wait at it. Setup and data messages count
// separately, so a missing message in one sequence does not hold up the other.
int NetClient::SendSequenced(int type, Sequence sequence, const uint8_t* data, size_t size, int destination) {
  if (!connected_) return -1;
  if (size > kMaxDatagramPayload) {
    LogNet("\nNet: Refused to send %zu bytes (at most %zu)", size, kMaxDatagramPayload);
    return -1;
  }
  DatagramHeader header;
  header.type = type;
  header.destination = destination;
  header.source = ownNetId_;
  header.id = nextId_[sequence]++;
  return SendReliable(header, data, size, destination);
}

int NetClient::SendData(const uint8_t* data, size_t size, int destination, int) {
  return SendSequenced(NETMSG_DATA, kDataSequence, data, size, destination);
}

int NetClient::SendSetupData(const uint8_t* data, size_t size, int destination, int) {
  return SendSequenced(NETMSG_SETUPDATA, kSetupSequence, data, size, destination);
}

// ---------------------------------------------------------------- connecting and leaving

int NetClient::Connect(uint32_t address) {
  // Starts a connection attempt and returns at once; the answer arrives later through Update as
  // kNetConnected, kNetRefused or kNetTimedOut. It also serves the host change, when
  // HandleForceConnect calls it with the new server's address.
  if (!sockets_.started) return 0;
  if (ownName_.empty()) SetOwnName(sockets_.hostName);
  // Ids start at 1 because Reset sets lastDelivered to 0 and the queue waits for lastDelivered +
  // 1.
  nextId_[kSetupSequence] = nextId_[kDataSequence] = 1;
  // What an earlier server sent and this one does not continue is of no use.
  queues_[kSetupSequence].Reset();
  queues_[kDataSequence].Reset();
  sendQueue_.clear();
  ClearAnswers();
  // A connection to another server begins: its acknowledgement is awaited again.
  connected_ = 0;
  // Drain accepts null, which is what it gets on a first connect. The assignment below then
  // releases the old socket, and port -1 leaves the new one without a fixed port.
  Drain(sockets_.gameSocket.get());
  sockets_.gameSocket = OpenSocket(-1, false);
  if (!sockets_.gameSocket) return 0;
  serverAddress_ = {address, kGamePort};
  // Stays empty until HandleConnAck learns where the server sends from.
  serverSendAddress_ = {};
  clockProbes_.clear();
  // The id matches the one in the request below, so HandleConnAck can pair the acknowledgement
  // with the time this attempt was sent.
  clockProbes_.push_front({Now(), 1});
  state_ = kStateConnecting;
  const std::vector<uint8_t> payload = EncodeConnect(ownName_);
  DatagramHeader header;
  header.type = NETMSG_CONNECT;
  header.destination = kServerNetId;
  // The id from the last completed session start, as HandleReady stored it, and not the one a
  // half-finished attempt may have left in ownNetId_.
  header.source = confirmedNetId_;
  header.id = 1;
  // A return of 0 here means the first send failed. The request is in the send queue all the same,
  // and CheckTimeouts repeats it.
  return SendReliable(header, payload.data(), payload.size(), kServerNetId) >= 0 ? 1 : 0;
}

// Control messages take their ids from the data sequence, which fixes their place among the data.
// After a fresh Connect, NETMSG_SYN gets id 1, and NETMSG_READY gets 2 if no data went out between
// them.
void NetClient::SendInDataSequence(int type, const uint8_t* payload, size_t size) {
  DatagramHeader header;
  header.type = type;
  header.destination = kServerNetId;
  header.source = ownNetId_;
  header.id = nextId_[kDataSequence]++;
  SendReliable(header, payload, size, kServerNetId);
}

// The socket, the queue and connected_ are kept so that the notice can be resent until it is
// acknowledged. That happens in Update, which must go on being called after this.
void NetClient::Leave() {
  if (!connected_) return;
  SendInDataSequence(NETMSG_DISCONNECT, nullptr, 0);
  state_ = kStateLingering;
}

// Does nothing unless connected. FreeNamesButOwn clears the stored names, while the own name
// survives in ownName_.
void NetClient::ResetSession() {
  if (!connected_) return;
  serverAddress_ = {};
  serverSendAddress_ = {};
  queues_[kSetupSequence].Reset();
  queues_[kDataSequence].Reset();
  sendQueue_.clear();
  discovered_.clear();
  discoveredNext_ = 0;
  nextId_[kSetupSequence] = nextId_[kDataSequence] = 1;
  FreeNamesButOwn();
  connected_ = 0;
}

// The sockets are released before StopSockets, because that ends the socket layer they belong to.
// Clearing sessionActive_ stops the keep-alive pings in CheckTimeouts.
void NetClient::Shutdown() {
  sessionActive_ = 0;
  sockets_.gameSocket.reset();
  sockets_.discoverySocket.reset();
  ResetSession();
  StopSockets();
}

void NetClient::DropPlayer(int id) {
  if (IsClientNetId(id)) context_.playerAddress[id] = PlayerAddressEntry{};
  FreeName(id);
}

// ---------------------------------------------------------------- discovery

int NetClient::DiscoverServers() {
  // Clears the list and its read position together, so NextDiscoveredServer starts with the first
  // answer to this search. The answers are collected later by ReadDiscovery, once per Update.
  discovered_.clear();
  discoveredNext_ = 0;
  SetOwnName(sockets_.hostName);
  // The socket stays open between searches and is reused, so the fixed port is not bound a second
  // time.
  if (!sockets_.discoverySocket) sockets_.discoverySocket = OpenSocket(kDiscoveryPort, true);
  if (!sockets_.discoverySocket) return 0;
  DatagramHeader header;
  header.type = NETMSG_DISCOVER;
  header.destination = 0;
  header.source = ownNetId_;
  header.id = 0;
  header.tag = tag_;
  uint8_t bytes[kDatagramHeaderSize];
  WriteDatagramHeader(header, bytes);
  // The broadcast is sent once and has no resend; a lost one needs another call. If sending fails,
  // the socket is dropped so that the next search opens a new one.
  if (sockets_.discoverySocket->SendTo({platform::net::kBroadcastAddress, kDiscoveryPort}, bytes, sizeof bytes) < 0) {
    sockets_.discoverySocket.reset();
    return 0;
  }
  return 1;
}

// The socket is bound to the port it broadcasts to, so searches, this client's own among them, can
// arrive here and are passed over. The handler returns true in every case, so one bad answer does
// not end the reading.
void NetClient::ReadDiscovery() {
  ReadDatagrams(true, "discovery answer", [this](const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from) {
    if (h.type != NETMSG_SERVERINFO) return true;
    ServerInfo info;
    std::string reason;
    if (!DecodeServerInfo(payload, h.length, info, reason)) {
      context_.LogDropped(from.ip, "discovery answer", reason.c_str());
    } else if (discovered_.size() < kMaxDiscoveredServers) {
      discovered_.push_back({info.name, from.ip, info.clients});
    }
    return true;
  });
}

// The pointer leads into a vector that ReadDiscovery extends and DiscoverServers clears, so use or
// copy the entry before the next call of either, which includes the next Update.
const DiscoveredServerEntry* NetClient::NextDiscoveredServer() {
  if (discoveredNext_ >= discovered_.size()) return nullptr;
  return &discovered_[discoveredNext_++];
}

// ---------------------------------------------------------------- host change

void NetClient::OnServerDown() {
  // Unlike Connect, this binds the game port: the probes of lower-ranked players and the call of a
  // new server are sent to that port, and would not arrive on an unbound socket.
  sockets_.gameSocket = OpenSocket(kGamePort, false);
  if (!sockets_.gameSocket) {
    LogNet("\nOpenSocket fail in OnServerDown() !\n");
    return;
  }
  for (int i = 0; i < kClientSlots; ++i) {
    const PlayerAddressEntry& entry = context_.playerAddress[i];
    // A lower order is a higher rank. With an own order of 2, the players of order 0 and 1 are
    // probed, while order 3, the unset -1 and entries without an address are skipped.
    if (entry.order == -1 || entry.order >= serverCreationOrder_ || entry.address == 0) continue;
    DatagramHeader header;
    header.type = NETMSG_PING;
    header.destination = i;
    header.source = confirmedNetId_;
    header.id = nextId_[kDataSequence]++;
    const SocketAddress to{entry.address, kGamePort};
    SendReliable(header, nullptr, 0, i, &to);
    // HandleAck accepts an answer to the probe by comparing this id with the one acknowledged by
    // the same player.
    reconnectProbes_[i] = static_cast<int32_t>(header.id);
  }
}

// ---------------------------------------------------------------- delivery

ReceivedRecord* NetClient::NextDeliverable(Sequence& sequence) {
  // Queue 0 is emptied before queue 1 is looked at. Placeholders are consumed on the way: with
  // data 4, a disconnect notice 5 and data 6, the notice is popped once 4 has been read, and 6
  // follows. The returned record stays in its queue until PopNext.
  for (int s = 0; s < 2; ++s) {
    InOrderQueue& queue = queues_[s];
    while (ReceivedRecord* next = queue.Next()) {
      if (!next->placeholder) {
        sequence = static_cast<Sequence>(s);
        return next;
      }
      queue.PopNext();
    }
  }
  return nullptr;
}

// Delivers nothing, yet it can change the queues, because NextDeliverable removes placeholders at
// their front.
bool NetClient::HasMessage() {
  Sequence sequence;
  return NextDeliverable(sequence) != nullptr;
}

int NetClient::ReceiveNext(uint8_t* buffer, size_t capacity, int& sender) {
  Sequence sequence = kDataSequence;
  ReceivedRecord* record = NextDeliverable(sequence);
  // A return of -1 means no message or one too long for the buffer. A return of 0 is a real
  // message with an empty payload.
  if (record == nullptr) return -1;
  const size_t length = record->payload.size();
  if (length > capacity) {
    // The long message is discarded; left in place, it would block everything behind it in the
    // sequence.
    queues_[sequence].PopNext();
    return -1;
  }
  std::copy(record->payload.begin(), record->payload.end(), buffer);
  sender = record->header.source;
  lastDestination_ = record->header.destination;
  // Comes last because it destroys the record whose payload and header were just read.
  queues_[sequence].PopNext();
  return static_cast<int>(length);
}

// ---------------------------------------------------------------- receiving

void NetClient::HandleConnAck(const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from,
                              NetEvent& event, int& result) {
  // A repeated acknowledgement must stop here, or it would queue another NETMSG_SYN with a new id
  // and create an empty net id map over the one being filled.
  if (connected_) return;
  ConnAck ack;
  std::string reason;
  if (!DecodeConnAck(payload, h.length, ack, reason)) {
    context_.LogDropped(serverAddress_.ip, "connection acknowledge", reason.c_str());
    return;
  }
  // The server sends to this client from a socket of its own: from here on only that address
  // speaks for the server.
  serverSendAddress_ = from;
  // The server assigns the net id through the destination field. It has to be set before
  // NETMSG_SYN goes out, since SendInDataSequence writes it as the source.
  ownNetId_ = h.destination;
  SendInDataSequence(NETMSG_SYN, nullptr, 0);
  // Removed by type and not by id, because a resend gives the request a new id and the
  // acknowledgement may belong to an earlier attempt.
  sendQueue_.remove_if([](const SendRecord& r) { return r.header.type == NETMSG_CONNECT; });
  CreateNetIdMap();
  PointOwnNameAt(ownNetId_);
  playerCount_ = ack.playerCount;
  // The probe sent with the acknowledged id times the round trip; without one, the newest.
  const ClockProbe* probe = clockProbes_.empty() ? nullptr : &clockProbes_.front();
  for (const ClockProbe& p : clockProbes_) {
    if (p.id == h.id) {
      probe = &p;
      break;
    }
  }
  const uint32_t now = Now();
  // Assumes the answer took half the round trip. Sent at 1000, answered at 1100 with serverTick
  // 5000: 5000 + 50 - 1100 = 3950, so now + offset gives 5050. With serverTick 500 the unsigned
  // result wraps, and the cast turns it into -550.
  if (probe != nullptr) clockOffset_ = static_cast<int32_t>(ack.serverTick + (now - probe->timeSent) / 2 - now);
  clockProbes_.clear();
  CompletePing(ping_, h.id, NETMSG_CONNECT);
  connected_ = 1;
  sessionActive_ = 1;
  lastHeard_ = now;
  context_.ReportPlayerName(ownName_, ownNetId_ + 1, AddressText(context_.Sockets().OwnAddress(serverAddress_.ip)),
                            false);
  event.netId = ownNetId_;
  result = kNetConnected;
}

void NetClient::HandleDisconnect(const DatagramHeader& h, const uint8_t* payload, NetEvent& event, int& result) {
  // Acknowledged before it is decoded, so that even an unreadable notice is not repeated by the
  // server.
  SendAckFor(h);
  DisconnectNotice notice;
  std::string reason;
  if (!DecodeDisconnectNotice(payload, h.length, notice, reason)) {
    context_.LogDropped(serverAddress_.ip, "disconnect notice", reason.c_str());
    return;
  }
  // The notice holds its place in the server's sequence, so data sent before it is still
  // delivered and data sent after it waits for nothing.
  ReceivedRecord placeholder;
  placeholder.header = h;
  placeholder.placeholder = true;
  queues_[kDataSequence].Insert(std::move(placeholder));
  const int id = notice.netId;
  PlayerAddressEntry& entry = context_.playerAddress[id];
  // An entry without an address counts as already gone, and nothing is reported.
  if (entry.address == 0) return;
  // When someone ranked above leaves, this player moves up by one: own order 3 becomes 2 if the
  // player of order 1 goes. Left unchanged, the rank would no longer fit those of the players who
  // remain.
  if (serverCreationOrder_ > entry.order) --serverCreationOrder_;
  // The address and the name are copied because the entry is cleared next, while the reports and
  // the event still need them.
  const std::string address = AddressText(entry.address);
  entry = PlayerAddressEntry{};
  const std::string* stored = NameOf(id);
  const std::string name = stored ? *stored : std::string();
  if (context_.firstSession) {
    context_.ReportPlayerName(name, id + 1, address, true);
  } else {
    context_.ReportPlayerLost(id, notice.announced);
    context_.ReportStatus(5, id);
  }
  event.netId = id;
  event.name = name;
  result = kNetPlayerLeft;
}

// Each datagram describes one player: its name, address, rank and the change from its old net id
// to the new one. When all the others have been described, the client answers with NETMSG_READY
// and waits for the server's.
void NetClient::HandleSessionInfo(const DatagramHeader& h, const uint8_t* payload) {
  // A client whose connection acknowledge was lost has no net id to answer with yet: left
  // unacknowledged, the information comes again once the acknowledge of a resent request came.
  if (!connected_) return;
  SendAckFor(h);
  // The acknowledgement above is sent even in a later state, so a repeated datagram is quieted
  // without queueing a second NETMSG_READY.
  if (state_ != kStateConnecting) return;
  LogNet("\nNet: Receive NETMSG_SESSIONINFO from server");
  SessionInfo info;
  std::string reason;
  if (!DecodeSessionInfo(payload, h.length, info, reason)) {
    context_.LogDropped(serverAddress_.ip, "session information", reason.c_str());
    return;
  }
  playerCount_ = info.playerCount;
  StoreName(info.netId, info.name);
  if (info.netId != kServerNetId) context_.playerAddress[info.netId] = {info.address, info.order};
  serverCreationOrder_ = info.ownOrder;
  // The index is the net id in the old session and the value the one in the new. A player who
  // moves from 3 to 1 gives map[3] = 1; 0xFF means no previous id, so a newcomer with id 4 gives
  // map[4] = 4.
  if (netIdMap_) (*netIdMap_)[info.previousId != 0xFF ? info.previousId : info.netId] = info.netId;
  collecting_ = 1;
  ready_[info.netId] = 1;
  // The 1 stands for this client itself. With four players, two described give 3 and the wait goes
  // on, the third gives 4. A player described twice sets the same flag and is counted once.
  if (1 + CountedAnswers() < playerCount_) return;
  const uint8_t unused = 0;
  SendInDataSequence(NETMSG_READY, &unused, 1);
  state_ = kStateWaitReady;
  context_.firstSession = 0;
}

void NetClient::HandleReady(const DatagramHeader& h, int& result) {
  SendAckFor(h);
  if (state_ != kStateWaitReady) return;
  LogNet("\nNet: Receive NETMSG_READY from server");
  // The own entry must be in the map before the table is rebuilt, or this player's slot would be
  // taken for a departed player's. The index is the old confirmed id, so confirmedNetId_ may
  // change only after this line.
  if (netIdMap_) (*netIdMap_)[confirmedNetId_ >= 0 ? confirmedNetId_ : ownNetId_] = ownNetId_;
  RebuildGameToNetTable();
  confirmedNetId_ = ownNetId_;
  FreeNetIdMap();
  // Addresses of net ids that are not in the session any more are forgotten.
  for (int id = 0; id < kClientSlots; ++id) {
    // SlotOfNetId has to see the rebuilt table, which is why this loop follows
    // RebuildGameToNetTable.
    if (context_.SlotOfNetId(id) < 0) context_.playerAddress[id] = PlayerAddressEntry{};
  }
  // Everything the server sent this client before its NETMSG_READY was session information.
  InOrderQueue& queue = queues_[kDataSequence];
  // Session information and this NETMSG_READY used data ids without entering the queue, so the
  // queue has to be moved past them. If the id here is 6 and 7 and 9 are held, 7 can now be
  // delivered and 9 waits for 8.
  queue.lastDelivered = h.id;
  queue.records.erase(queue.records.begin(), queue.records.upper_bound(h.id));
  ClearAnswers();
  state_ = kStateRunning;
  result = kNetSessionReady;
}

void NetClient::HandleForceConnect(const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from) {
  uint32_t address = 0;
  std::string reason;
  if (!DecodeForceConnect(payload, h.length, address, reason)) {
    context_.LogDropped(from.ip, "call from a new server", reason.c_str());
    return;
  }
  // Only a player of the session calls the others back, and only to where it sends from.
  int caller = -1;
  for (int i = 0; i < kClientSlots; ++i) {
    if (context_.playerAddress[i].address == from.ip) caller = i;
  }
  // Both must hold: the sender's ip belongs to a known player, and the address in the payload is
  // that same ip.
  if (caller < 0 || address != from.ip) {
    context_.LogDropped(from.ip, "call from a new server", "not a player of the session");
    return;
  }
  const SocketAddress to{address, kGamePort};
  // Sent to the caller directly, because serverAddress_ still names the lost server. It goes out
  // even when no call is awaited, so that a caller whose first acknowledgement was lost stops
  // repeating.
  SendAckFor(h, &to);
  if (!awaitingForce_) return;
  LogNet("\nNet: Receive NETMSG_FORCECON ");
  context_.ReportStatus(2, caller);
  LogNet("\nNet: Trying to connect to %s", AddressText(address).c_str());
  // Connect empties the send queue, so probes still under way to other players end here. Clearing
  // awaitingForce_ below makes a repeated call end after its acknowledgement.
  Connect(address);
  state_ = kStateConnecting;
  awaitingForce_ = 0;
}

void NetClient::HandleAck(const DatagramHeader& h) {
  const int player = h.source;
  // A player ranked above is alive. With nobodyAbove_ cleared, CheckTimeouts waits for that
  // player's call instead of making this client the server.
  if (Reconnecting() && IsClientNetId(player) && reconnectProbes_[player] == static_cast<int32_t>(h.id)) {
    reconnectProbes_[player] = -1;
    RemoveQueued(h.id, player, NETMSG_PING);
    nobodyAbove_ = 0;
    return;
  }
  // An acknowledgement names an id and a player but no type, so the types are tried in turn and at
  // most one record is removed. NETMSG_CONNECT is absent because the handling of CONNACK and
  // CONNREF removes it.
  static constexpr int kTypes[] = {NETMSG_SYN, NETMSG_READY, NETMSG_DATA, NETMSG_DISCONNECT, NETMSG_SETUPDATA};
  for (int type : kTypes) {
    if (!RemoveQueued(h.id, player, type)) continue;
    if (type == NETMSG_DATA) CompletePing(ping_, h.id, NETMSG_DATA);
    return;
  }
}

void NetClient::HandleDatagram(const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from,
                               NetEvent& event, int& result) {
  switch (h.type) {
    case NETMSG_CONNACK:
      HandleConnAck(h, payload, from, event, result);
      break;
    case NETMSG_CONNREF:
      if (connected_) break;
      LogNet("\nNet: Receive NETMSG_CONNREF from server");
      sendQueue_.remove_if([](const SendRecord& r) { return r.header.type == NETMSG_CONNECT; });
      clockProbes_.clear();
      // A refusal from a server with another tag is marked by this value in netId. Update lets
      // NETMSG_CONNREF past its tag check so that it can get here.
      if (h.tag != tag_) event.netId = static_cast<int32_t>(0xABCABCFF);
      result = kNetRefused;
      break;
    case NETMSG_DATA:
    case NETMSG_SETUPDATA: {
      const InOrderQueue& queue = queues_[SequenceOf(h.type)];
      // Not acknowledged on purpose: the sender keeps the datagram and repeats it, and by then the
      // window may have moved on.
      if (queue.BeyondWindow(h.id)) {
        context_.LogDropped(from.ip, "datagram", "id beyond the receive window");
        break;
      }
      // Duplicates are acknowledged too, although InsertReceived refuses them, because the first
      // acknowledgement may have been lost.
      SendAckFor(h);
      ReceivedRecord record;
      record.header = h;
      // The payload is copied because it lies in the read buffer, which the next datagram
      // overwrites.
      record.payload.assign(payload, payload + h.length);
      InsertReceived(std::move(record));
      break;
    }
    case NETMSG_ACK:
      HandleAck(h);
      break;
    case NETMSG_DISCONNECT:
      HandleDisconnect(h, payload, event, result);
      break;
    case NETMSG_SERVERLEFT:
      SendAckFor(h);
      LogNet("\nNet: Server player left the game!");
      // The departure is reported only while the server still has a slot in the table.
      // awaitingForce_ is what later lets HandleForceConnect follow a new server's call.
      if (context_.SlotOfNetId(kServerNetId) >= 0) {
        const std::string* name = NameOf(kServerNetId);
        event.netId = kServerNetId;
        event.name = name ? *name : std::string();
        awaitingForce_ = 1;
        if (!context_.firstSession) context_.ReportPlayerLost(kServerNetId, 1);
        context_.ReportStatus(5, kServerNetId);
        result = kNetServerLeft;
      }
      break;
    case NETMSG_SESSIONINFO:
      HandleSessionInfo(h, payload);
      break;
    case NETMSG_READY:
      HandleReady(h, result);
      break;
    case NETMSG_PING:
      if (h.source == kServerNetId) {
        // The server answers a ping with a ping of the same id, not with NETMSG_ACK. Setting -1
        // allows CheckTimeouts to send the next one.
        if (outstandingPing_ == static_cast<int32_t>(h.id)) {
          outstandingPing_ = -1;
          RemoveQueued(h.id, kServerNetId, NETMSG_PING);
          CompletePing(ping_, h.id, NETMSG_PING);
        }
      } else if (IsClientNetId(h.source) && context_.playerAddress[h.source].address != 0) {
        // A player ranked below probes whether this one is alive.
        const SocketAddress to{context_.playerAddress[h.source].address, kGamePort};
        SendAckFor(h, &to);
      }
      break;
    case NETMSG_FORCECON:
      HandleForceConnect(h, payload, from);
      break;
    case NETMSG_VOICE:
      // The callback gets the whole datagram. Stepping back is valid because ReadDatagrams passes
      // a pointer just behind the header in its own buffer.
      if (context_.voice) context_.voice(payload - kDatagramHeaderSize, kDatagramHeaderSize + h.length);
      break;
    default:
      break;  // nothing a client acts on
  }
}

// Returns at most one event per call. Datagrams behind the one that caused an event stay in the
// socket for the next call, so this has to be called regularly, also for the resends and pings in
// CheckTimeouts.
int NetClient::Update(NetEvent& event) {
  event.Clear();
  context_.Sockets().Pump();
  ReadDiscovery();
  int result = kNetNothing;
  ReadDatagrams(false, "datagram", [&](const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from) {
    const bool server = FromServer(from);
    if (!Admits(h, from, server)) {
      context_.LogDropped(from.ip, "datagram", "not from the server's address");
      return true;
    }
    // Only the server keeps the connection alive: nothing else tells that it still answers.
    if (server && h.type != NETMSG_VOICE) lastHeard_ = Now();
    if (h.tag != tag_ && h.type != NETMSG_CONNREF) return true;
    HandleDatagram(h, payload, from, event, result);
    return result == kNetNothing;  // an event ends the reading for this frame
  });
  if (result == kNetSessionReady) return result;
  const int timeout = CheckTimeouts();
  // Outranks an event from the datagrams just read.
  if (timeout == kNetBecomeServer) return kNetBecomeServer;
  // A 1 means a datagram used up its sends unanswered. While connected, that is a lost server;
  // before, it is a connection request nobody answered.
  if (timeout == 1) {
    if (connected_ && state_ != kStateBecomeServer) {
      LogNet("\nNet: Connection lost!");
      awaitingForce_ = 1;
      const std::string* name = NameOf(kServerNetId);
      event.netId = kServerNetId;
      event.name = name ? *name : std::string();
      context_.ReportPlayerLost(kServerNetId, 0);
      context_.ReportStatus(4, kServerNetId);
      return kNetConnectionLost;
    }
    if (!connected_) return kNetTimedOut;
  }
  return result;
}

// Returns 0 when nothing is to be reported, 1 when a datagram was given up, or kNetBecomeServer.
// Unsigned differences of times stay right when the clock wraps around.
int NetClient::CheckTimeouts() {
  const uint32_t now = Now();
  const uint32_t t = resendPeriod_;
  // A ping goes out after more than 1000 ticks of silence, and none is added while one is
  // unanswered. It is queued as reliable, so a dead server shows up as a ping that runs out of
  // sends.
  if (sessionActive_ && connected_ && now - lastHeard_ > 1000 && outstandingPing_ == -1) {
    DatagramHeader ping;
    ping.type = NETMSG_PING;
    ping.destination = kServerNetId;
    ping.source = ownNetId_;
    ping.id = pingCounter_++;
    outstandingPing_ = static_cast<int32_t>(ping.id);
    SendReliable(ping, nullptr, 0, kServerNetId);
  }
  // The signed difference keeps the comparison right across a wrap of the clock. No player called
  // in time, so this client takes over.
  if (state_ == kStateAwaitForce && forceDeadline_ && static_cast<int32_t>(now - *forceDeadline_) >= 0) {
    forceDeadline_.reset();
    state_ = kStateBecomeServer;
  }
  for (SendRecord& r : sendQueue_) {
    if (now - r.lastSend < t) continue;
    // The first transmission counts, since SendReliable starts with 1. After kMaxSends
    // transmissions one more period passes before the datagram is given up.
    if (r.sends >= kMaxSends) {
      // Copied first because clearing the queue destroys r. It also ends the use of this loop, so
      // each path below returns.
      const int id = static_cast<int>(r.header.id), type = r.header.type, to = r.to;
      sendQueue_.clear();
      if (Reconnecting()) {
        // If no probe was answered, this client becomes the server. Otherwise it waits ten resend
        // periods for a call: with t = 500 the deadline is now + 5000.
        if (nobodyAbove_) {
          state_ = kStateBecomeServer;
        } else {
          state_ = kStateAwaitForce;
          forceDeadline_ = now + 10 * t;
        }
        return state_ == kStateBecomeServer ? kNetBecomeServer : 0;
      }
      LogNet("\nNet: Unacknowledged datagram ID = %d type = %d to player %d", id, type, to);
      return 1;
    }
    if (r.header.type == NETMSG_CONNECT) {
      // A new id each time, and a new probe of the server's clock with it.
      ++r.header.id;
      // The new id is written into the stored bytes as well, so that they agree with the header.
      // The probe added next lets HandleConnAck time the attempt that was really answered.
      WriteDatagramHeader(r.header, r.bytes.data());
      clockProbes_.push_front({now, r.header.id});
    }
    const uint8_t* payload = r.bytes.data() + kDatagramHeaderSize;
    if (Reconnecting()) {
      // The address is looked up anew because the record holds just the net id. If it has gone,
      // nothing is sent, but the count below still rises and the probe runs out as usual.
      if (IsClientNetId(r.to) && context_.playerAddress[r.to].address != 0) {
        const SocketAddress to{context_.playerAddress[r.to].address, kGamePort};
        SendDatagram(r.header, payload, r.header.length, r.to, &to);
      }
    } else {
      SendDatagram(r.header, payload, r.header.length, r.to, nullptr);
      LogNet("\nNet: Resend datagram ID == %d type == %d to player %d, (%d) at %d", static_cast<int>(r.header.id),
             r.header.type, r.to, r.sends, static_cast<int>(now));
      if (context_.resend) context_.resend(nullptr, r.to);
      // The sixth transmission raises the warning, as sends counts those before it. Another
      // follows only after more than 20 resend periods, so several slow datagrams do not repeat
      // it.
      if (r.sends == 5 && (!context_.clientWarned || now - context_.lastClientWarning > 20 * t)) {
        context_.ReportStatus(0, -1);
        context_.clientWarned = true;
        context_.lastClientWarning = now;
      }
    }
    r.lastSend = now;
    ++r.sends;
  }
  // Also covers the deadline that passed above while the queue was empty.
  return state_ == kStateBecomeServer ? kNetBecomeServer : 0;
}

}  // namespace kvz
