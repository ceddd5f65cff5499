// The server endpoint of the transport (net id 7): it accepts and refuses clients, relays
// their data to each other, delivers what is addressed to it in order per source, answers
// discovery and pings, starts sessions and, after a host change, calls the players back.
#include <algorithm>
#include <climits>

#include "base/log_manager.h"
#include "net/game_message_types.h"
#include "net/transport.h"

namespace kvz {

using platform::net::SocketAddress;

int NetServerBase::InsertReceived(ReceivedRecord&& record) {
  const int source = record.header.source;
  if (!IsClientNetId(source)) return 0;
  return clients_[source].queues[SequenceOf(record.header.type)].Insert(std::move(record)) ? 1 : 0;
}

NetServer::NetServer(NetContext& context) : NetServerBase(context) {
  confirmedNetId_ = kServerNetId;
  playerCount_ = kNetIdSlots;
  StartSockets();
}

NetServer::~NetServer() { Shutdown(); }

// ---------------------------------------------------------------- sockets and sending

int NetServer::SendDatagram(DatagramHeader header, const uint8_t* payload, size_t size, int to,
                            const SocketAddress* address) {
  const bool client = IsClientNetId(to);
  const int result = SendBuilt(header, payload, size, client ? clientSockets_[to].get() : nullptr,
                               client ? clientAddresses_[to] : SocketAddress{}, address);
  if (result >= 0 && header.type == NETMSG_DATA && IsClientNetId(to)) {
    if (clients_[to].connected) {
      StartPing(clients_[to].ping, header.id, NETMSG_DATA);
    } else {
      LogNet("\nNET: Error - trying to ping player with ID == %d", to);
    }
  }
  return result;
}

int NetServer::ReceiveRaw(uint8_t* buffer, size_t capacity, SocketAddress& from) {
  if (!sockets_.gameSocket) return platform::net::kWouldBlock;
  return sockets_.gameSocket->ReceiveFrom(buffer, capacity, from);
}

int NetServer::SendToAddress(const std::vector<uint8_t>& datagram, uint32_t address) {
  return SendThroughTemporary({address, kGamePort}, datagram);
}

int NetServer::SendAck(const DatagramHeader& received) {
  DatagramHeader ack;
  ack.type = NETMSG_ACK;
  ack.id = received.id;
  ack.destination = received.source;
  ack.source = received.destination;
  const int player = received.source;
  if (IsClientNetId(player) && clients_[player].connected) return SendDatagram(ack, nullptr, 0, player, nullptr);
  if (IsClientNetId(player) && context_.playerAddress[player].address != 0) {
    const SocketAddress to{context_.playerAddress[player].address, kGamePort};
    return SendDatagram(ack, nullptr, 0, player, &to);
  }
  return -1;
}

int NetServer::SendSequenced(int type, Sequence sequence, const uint8_t* data, size_t size, int destination,
                             int sender) {
  if (!listening_) return -1;
  if (size > kMaxDatagramPayload) {
    LogNet("\nNet: Refused to send %zu bytes (at most %zu)", size, kMaxDatagramPayload);
    return -1;
  }
  DatagramHeader header;
  header.type = type;
  header.destination = destination;
  header.source = sender == 10000 ? kServerNetId : sender;
  if (destination == kAllPlayers) {
    int result = INT_MAX;
    bool any = false;
    for (int c = 0; c < kClientSlots; ++c) {
      if (!clients_[c].connected) continue;
      header.id = clients_[c].nextId[sequence]++;
      result = std::min(result, SendReliable(header, data, size, c));
      any = true;
    }
    return any ? result : 0;
  }
  if (!IsClientNetId(destination) || !clients_[destination].connected) return -1;
  header.id = clients_[destination].nextId[sequence]++;
  return SendReliable(header, data, size, destination);
}

int NetServer::SendData(const uint8_t* data, size_t size, int destination, int sender) {
  return SendSequenced(NETMSG_DATA, kDataSequence, data, size, destination, sender);
}

int NetServer::SendSetupData(const uint8_t* data, size_t size, int destination, int sender) {
  return SendSequenced(NETMSG_SETUPDATA, kSetupSequence, data, size, destination, sender);
}

// ---------------------------------------------------------------- players

int NetServer::FindOrAddClient(const SocketAddress& address) {
  for (int c = 0; c < kClientSlots; ++c) {
    if (clients_[c].connected && clientAddresses_[c] == address) return c;
  }
  for (int c = 0; c < kClientSlots; ++c) {
    if (clientAddresses_[c].ip != 0 && clientAddresses_[c].ip == address.ip) {
      // The latest connection from that computer is the one answered.
      clientAddresses_[c] = address;
      return c;
    }
  }
  if (clientCount_ + 1 >= playerCount_) return -1;
  // A request takes a free slot as a pending one: it becomes the player's connection with its
  // NETMSG_SYN (CompleteConnection). Until then it holds no player's place: it is not counted,
  // and when no slot is free the request that waited longest gives way, so a stranger who
  // never answers keeps nobody out.
  // The first free slot above every slot taken, so that the net ids follow the order of the
  // requests (one that a stranger's request held and gave up is taken again only when none is
  // free above): a start table written before the players joined names them in that order.
  int free = -1;
  int taken = -1;
  for (int c = 0; c < kClientSlots; ++c) {
    if (clients_[c].connected || clients_[c].pending) taken = c;
  }
  for (int c = taken + 1; c < kClientSlots && free < 0; ++c) free = c;
  for (int c = 0; c < kClientSlots && free < 0; ++c) {
    if (!clients_[c].connected && !clients_[c].pending) free = c;
  }
  if (free < 0) {
    for (int c = 0; c < kClientSlots; ++c) {
      if (clients_[c].pending && (free < 0 || Now() - clients_[c].lastHeard > Now() - clients_[free].lastHeard)) free = c;
    }
    if (free < 0) return -1;
    DropPending(free);
  }
  clientSockets_[free] = OpenSocket(-1, false);
  if (!clientSockets_[free]) return -1;
  clientAddresses_[free] = address;
  clients_[free].pending = 1;
  clients_[free].pendingSource = kNoNetId;
  return free;
}

void NetServer::DropPending(int id) {
  if (!IsPending(id)) return;
  ClientSlot& c = clients_[id];
  c.pending = 0;
  c.pendingSource = kNoNetId;
  clientSockets_[id].reset();
  clientAddresses_[id] = {};
  RemoveQueuedFor(id);
  // On the setup screen the name came with the request; a player of the last session keeps his.
  if (context_.firstSession) FreeName(id);
}

bool NetServer::CompleteConnection(int id, const SocketAddress& from) {
  ClientSlot& c = clients_[id];
  if (clientCount_ + 1 >= playerCount_) {
    DropPending(id);
    return false;
  }
  c.pending = 0;
  c.connected = 1;
  c.lastHeard = Now();
  ++clientCount_;
  // The connection is the program that answered, whichever port of its computer it asked from.
  clientAddresses_[id] = from;
  if (netIdMap_) {
    (*netIdMap_)[c.pendingSource == kNoNetId ? id : c.pendingSource] = id;
    if (clientCount_ + 1 == playerCount_) migrationWait_.reset();
  }
  // A player who came back to a new server has had its call.
  if (c.pendingSource != kNoNetId) RemoveQueued(kForceConnectId, c.pendingSource, NETMSG_FORCECON);
  c.pendingSource = kNoNetId;
  context_.ReportStatus(3, id);
  return true;
}

void NetServer::DropPlayer(int id) {
  if (!IsClientNetId(id) || clients_[id].dropped) return;
  ClientSlot& c = clients_[id];
  c.connected = 0;
  c.dropped = 1;
  c.nextId[0] = c.nextId[1] = 1;
  c.queues[0].Reset();
  c.queues[1].Reset();
  c.ready = -1;
  clientSockets_[id].reset();
  clientAddresses_[id] = {};
  clientCount_ = std::max(0, clientCount_ - 1);
  if (!context_.firstSession) --playerCount_;
  ready_[id] = 0;
  RemoveQueuedFor(id);
  // A player who is gone has no place in the session being set up.
  if (netIdMap_) {
    for (int32_t& to : *netIdMap_) {
      if (to == id) to = -1;
    }
  }
}

void NetServer::DropAllPlayers() {
  for (int c = 0; c < kClientSlots; ++c) {
    clientSockets_[c].reset();
    clientAddresses_[c] = {};
    clients_[c] = ClientSlot{};
  }
  clientCount_ = 0;
  sendQueue_.clear();
  departed_.clear();
  FreeNamesButOwn();
}

void NetServer::KickPlayer(int id) {
  DropPlayer(id);
  FreeName(id);
}

uint32_t NetServer::GetPlayerAddress(int id) const { return IsClientNetId(id) ? clientAddresses_[id].ip : 0; }

int NetServer::Listen() {
  if (listening_ || sockets_.gameSocket || !sockets_.started) return 0;
  if (ownName_.empty()) SetOwnName(sockets_.hostName);
  sockets_.gameSocket = OpenSocket(kGamePort, false);
  sockets_.discoverySocket = OpenSocket(kDiscoveryPort, false);
  if (!sockets_.gameSocket || !sockets_.discoverySocket) {
    LogNet("\nNet: Cannot open the server's sockets on ports %d and %d", kGamePort, kDiscoveryPort);
    sockets_.gameSocket.reset();
    sockets_.discoverySocket.reset();
    return 0;
  }
  Drain(sockets_.gameSocket.get());
  Drain(sockets_.discoverySocket.get());
  DropAllPlayers();
  PointOwnNameAt(kServerNetId);
  CreateNetIdMap();
  sessionActive_ = 1;
  listening_ = 1;
  return 1;
}

void NetServer::Shutdown() {
  sockets_.discoverySocket.reset();
  listening_ = 0;
  DropAllPlayers();
  sockets_.gameSocket.reset();
  FreeNetIdMap();
  sessionActive_ = 0;
  StopSockets();
}

void NetServer::ResetSilenceTimers() {
  for (ClientSlot& c : clients_) c.lastHeard = Now();
}

void NetServer::ReportOwnName() {
  const std::string address = AddressText(sockets_.ownAddress);
  LogNet("\nNet: Call CB_PlayerName: Name == %s, IP == %s, ID == %d", ownName_.c_str(), address.c_str(), 0);
  context_.ReportPlayerName(ownName_, 0, address, false);
}

void NetServer::SendInDataSequence(int type, int client, const uint8_t* payload, size_t size) {
  DatagramHeader header;
  header.type = type;
  header.destination = client;
  header.source = kServerNetId;
  header.id = clients_[client].nextId[kDataSequence]++;
  SendReliable(header, payload, size, client);
}

void NetServer::Leave() {
  if (!listening_) return;
  for (int c = 0; c < kClientSlots; ++c) {
    if (clients_[c].connected) SendInDataSequence(NETMSG_SERVERLEFT, c, nullptr, 0);
  }
  state_ = kStateLingering;
}

void NetServer::SendForceConnect() {
  for (int i = 0; i < kClientSlots; ++i) {
    const uint32_t address = context_.playerAddress[i].address;
    if (address == 0) continue;
    LogNet("\nNet: Send NETMSG_FORCECON to %d", i);
    const std::vector<uint8_t> payload = EncodeForceConnect(context_.Sockets().OwnAddress(address));
    DatagramHeader header;
    header.type = NETMSG_FORCECON;
    header.destination = i;
    header.source = kServerNetId;
    header.id = kForceConnectId;
    const SocketAddress to{address, kGamePort};
    SendReliable(header, payload.data(), payload.size(), i, &to);
  }
}

void NetServer::TellOthersDisconnected(int id, uint8_t announced) {
  const std::vector<uint8_t> payload = EncodeDisconnectNotice({static_cast<uint8_t>(id), announced});
  for (int c = 0; c < kClientSlots; ++c) {
    if (c != id && clients_[c].connected) SendInDataSequence(NETMSG_DISCONNECT, c, payload.data(), payload.size());
  }
}

// ---------------------------------------------------------------- delivery

void NetServer::Relay(int source, Sequence sequence) {
  InOrderQueue& queue = clients_[source].queues[sequence];
  for (;;) {
    auto it = queue.records.find(queue.lastRelayed + 1);
    if (it == queue.records.end()) return;
    ++queue.lastRelayed;
    const ReceivedRecord& record = it->second;
    if (record.placeholder) continue;
    DatagramHeader header = record.header;
    const int destination = header.destination;
    // A game message of a kind every computer must carry out alike goes to all or to nobody: one
    // a player's program addresses to some computers only would change their worlds alone. Both
    // sequences carry game messages (the setup data does for a game started from the setup
    // screen); the setup screen's own messages, logos included, are of types of their own. One
    // for this computer alone is no relay: its own game takes it (or refuses it). A command
    // batch takes its road through the server's game, which relays it itself.
    if (!record.payload.empty()) {
      const int type = record.payload[0];
      if (GoesToEveryPlayer(type) && destination != kAllPlayers) {
        if (destination != kServerNetId)
          context_.LogDropped(clientAddresses_[source].ip, "game message", "addressed to some players only");
        continue;
      }
      if (sequence == kDataSequence && RelayedByServerGame(type)) continue;
    }
    for (int c = 0; c < kClientSlots; ++c) {
      if (!clients_[c].connected || c == source) continue;
      if (destination != kAllPlayers && destination != c) continue;
      header.id = clients_[c].nextId[sequence]++;
      SendReliable(header, record.payload.data(), record.payload.size(), c);
    }
  }
}

bool NetServer::ScanSource(int source) {
  ClientSlot& c = clients_[source];
  if (!c.connected) return false;
  if (c.ready != -1) return true;
  for (int sequence = 0; sequence < 2; ++sequence) {
    InOrderQueue& queue = c.queues[sequence];
    while (ReceivedRecord* next = queue.Next()) {
      const int destination = next->header.destination;
      if (destination == kServerNetId || destination == kAllPlayers) {
        c.ready = sequence;
        return true;
      }
      queue.PopNext();  // it was only relayed
    }
  }
  return false;
}

bool NetServer::HasMessage(int& netId) {
  if (!departed_.empty() && (netId == 1001 || netId == departed_.front().header.source)) {
    netId = departed_.front().header.source;
    return true;
  }
  if (netId == 1001) {
    for (int s = 0; s < kClientSlots; ++s) {
      if (ScanSource(s)) {
        netId = s;
        return true;
      }
    }
    return false;
  }
  return IsClientNetId(netId) && ScanSource(netId);
}

int NetServer::ReceiveNext(uint8_t* buffer, size_t capacity, int& sender) {
  if (!departed_.empty()) {
    const ReceivedRecord record = std::move(departed_.front());
    departed_.pop_front();
    if (record.payload.size() > capacity) return -1;
    std::copy(record.payload.begin(), record.payload.end(), buffer);
    sender = record.header.source;
    lastDestination_ = record.header.destination;
    return static_cast<int>(record.payload.size());
  }
  bool anyReady = false;
  for (const ClientSlot& c : clients_) anyReady = anyReady || (c.connected && c.ready != -1);
  if (!anyReady) {
    for (int s = 0; s < kClientSlots; ++s) ScanSource(s);
  }
  for (int s = 0; s < kClientSlots; ++s) {
    ClientSlot& c = clients_[s];
    if (!c.connected || c.ready == -1) continue;
    InOrderQueue& queue = c.queues[c.ready];
    c.ready = -1;
    ReceivedRecord* record = queue.Next();
    if (record == nullptr) continue;
    const size_t length = record->payload.size();
    if (length > capacity) {
      queue.PopNext();
      return -1;
    }
    std::copy(record->payload.begin(), record->payload.end(), buffer);
    sender = record->header.source;
    lastDestination_ = record->header.destination;
    queue.PopNext();
    return static_cast<int>(length);
  }
  return -1;
}

// ---------------------------------------------------------------- sessions

bool NetServer::AllAnswered() const {
  for (int c = 0; c < kClientSlots; ++c) {
    if (clients_[c].connected && !ready_[c]) return false;
  }
  return true;
}

void NetServer::SendSessionInfo() {
  int32_t orders[kClientSlots];
  int32_t next = 1;
  for (int c = 0; c < kClientSlots; ++c) orders[c] = clients_[c].connected ? next++ : -1;
  // The previous net id of a player: the index the net-id map sends to it, when that index was
  // a net id of the last session.
  auto previous = [&](int player) -> uint8_t {
    if (player == kServerNetId) return ownNetId_ >= 0 ? static_cast<uint8_t>(ownNetId_) : 0xFF;
    if (!netIdMap_) return 0xFF;
    for (int k = 0; k < kNetIdSlots; ++k) {
      if ((*netIdMap_)[k] == player && context_.SlotOfNetId(k) >= 0) return static_cast<uint8_t>(k);
    }
    return 0xFF;
  };
  for (int d = 0; d < kClientSlots; ++d) {
    if (!clients_[d].connected) continue;
    for (int p = 0; p < kNetIdSlots; ++p) {
      if (p != kServerNetId && (p == d || !IsClientNetId(p) || !clients_[p].connected)) continue;
      SessionInfo info;
      info.previousId = previous(p);
      info.netId = static_cast<uint8_t>(p);
      info.address = p == kServerNetId ? 0 : clientAddresses_[p].ip;
      info.playerCount = static_cast<uint8_t>(std::clamp(playerCount_, 0, 255));
      info.order = p == kServerNetId ? 0 : orders[p];
      info.ownOrder = orders[d];
      if (const std::string* name = NameOf(p)) info.name = *name;
      const std::vector<uint8_t> payload = EncodeSessionInfo(info);
      SendInDataSequence(NETMSG_SESSIONINFO, d, payload.data(), payload.size());
    }
  }
  state_ = kStateWaitReady;
  context_.firstSession = 0;
}

void NetServer::StartSession(int count) {
  ClearAnswers();
  playerCount_ = count;
  SendSessionInfo();
  if (count == 1) {
    injectedReady_ = true;
    injectedHeader_ = DatagramHeader{NETMSG_READY, kServerNetId, kServerNetId, 0, kReadyPayloadSize, tag_, 0};
  }
}

int NetServer::CompleteSession() {
  const uint8_t unused = 0;
  for (int c = 0; c < kClientSlots; ++c) {
    if (clients_[c].connected) SendInDataSequence(NETMSG_READY, c, &unused, 1);
  }
  if (netIdMap_) (*netIdMap_)[ownNetId_ >= 0 ? ownNetId_ : kServerNetId] = kServerNetId;
  RebuildGameToNetTable();
  // Each client's data sequence has carried its NETMSG_SYN and NETMSG_READY.
  for (ClientSlot& c : clients_) {
    if (!c.connected) continue;
    InOrderQueue& queue = c.queues[kDataSequence];
    queue.lastDelivered = 2;
    queue.lastRelayed = std::max<uint32_t>(queue.lastRelayed, 2);
    queue.records.erase(queue.records.begin(), queue.records.upper_bound(2));
  }
  sessionReady_ = 1;
  FreeNetIdMap();
  ClearAnswers();
  state_ = kStateRunning;
  return kNetSessionReady;
}

int NetServer::BecomeAlone() {
  LogNet("\nNet: No other players connected to server\n");
  for (GameToNetSlot& slot : context_.gameToNet) {
    if (slot.netId == -1) continue;
    if (slot.netId == ownNetId_) {
      slot.netId = kServerNetId;
      continue;
    }
    const int gone = slot.netId;
    slot.netId = -1;
    context_.ReportPlayerLost(gone, 0);
    context_.ReportStatus(4, gone);
  }
  sessionReady_ = 1;
  FreeNetIdMap();
  state_ = kStateRunning;
  return kNetSessionReady;
}

// ---------------------------------------------------------------- receiving

void NetServer::LogUnknownPlayer(const SocketAddress& from) {
  if (context_.DropLogAllowed(from.ip)) LogNet("\nNet: Datagram from unknown player!");
}

void NetServer::Refuse(const SocketAddress& to) {
  DatagramHeader header;
  header.type = NETMSG_CONNREF;
  header.destination = 0;
  header.source = kServerNetId;
  header.id = 0;
  SendDatagram(header, nullptr, 0, -1, &to);
}

std::string NetServer::SlotRefusal(const SocketAddress& from) const {
  // A server that left takes nobody, on the setup screen neither.
  if (state_ == kStateLingering) return "the server is leaving";
  // On the setup screen the latest connection of a computer takes its slot.
  if (context_.firstSession) return {};
  // Nobody joins a session that runs: no message carries a running game to a newcomer, and a
  // connection that took a player's slot would send his traffic elsewhere while his own
  // computer, which loses its server, makes a second one and splits the game. A program
  // restarted after a crash is refused too; the players go on without it once its old
  // connection falls silent. (A late copy of a connected client's own request is refused as
  // well: the client, connected already, ignores the refusal.)
  if (state_ == kStateRunning) return "the session runs";
  // A session being started has its players: the request is refused at once rather than answered
  // by a server that will not play with it.
  if (state_ == kStateWaitReady) return "the session is starting";
  // While the players come back to a new server, a request only holds a slot (pending) until its
  // program answers with NETMSG_SYN; from then on the slot is that program's, and no request
  // from another port of its computer takes it (a player's program asks from one socket, so
  // such a request is not his). Requests without an answer, however many, keep nobody out.
  for (int c = 0; c < kClientSlots; ++c) {
    if (!clients_[c].connected || clientAddresses_[c].ip != from.ip || clientAddresses_[c] == from) continue;
    return "the slot of net id " + std::to_string(c) + " is in use";
  }
  return {};
}

void NetServer::HandleConnect(const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from,
                              NetEvent& event, int& result) {
  std::string name;
  std::string reason;
  const bool nameOk = DecodeConnect(payload, h.length, name, reason);
  // A migrated server takes back the players of the last session, each from the address that
  // session knew for him.
  auto knownAddress = [&]() {
    return !IsClientNetId(h.source) || context_.playerAddress[h.source].address == 0 ||
           context_.playerAddress[h.source].address == from.ip;
  };
  const bool knownPlayer = ownNetId_ == kNoNetId
                               ? h.source == kNoNetId
                               : (context_.SlotOfNetId(h.source) >= 0 && h.source != ownNetId_ && knownAddress());
  int slot = -1;
  const std::string taken = nameOk && knownPlayer ? SlotRefusal(from) : std::string();
  if (nameOk && knownPlayer && taken.empty() && h.tag == tag_ && !closed_) slot = FindOrAddClient(from);
  if (slot < 0) {
    if (!nameOk) context_.LogDropped(from.ip, "connection request", reason.c_str());
    if (!taken.empty()) context_.LogDropped(from.ip, "connection request", taken.c_str());
    Refuse(from);
    return;
  }
  ClientSlot& c = clients_[slot];
  c.lastHeard = Now();
  c.dropped = 0;
  if (c.pending) c.pendingSource = h.source;
  if (context_.firstSession) FreeName(slot);
  // A client slot is always a valid name slot; saying so keeps the compiler, which sees FreeName's
  // own range test inlined here, from reporting an index past the names.
  if (slot < kNetIdSlots && !hasName_[slot]) StoreName(slot, name);
  const std::vector<uint8_t> ack = EncodeConnAck({playerCount_, Now()});
  DatagramHeader header;
  header.type = NETMSG_CONNACK;
  header.destination = slot;
  header.source = kServerNetId;
  header.id = h.id;
  SendDatagram(header, ack.data(), ack.size(), slot, nullptr);
  LogNet("\nNet: Send connection acknowledge to client (NetID == %d)", slot);
  StartPing(c.ping, 1, NETMSG_SYN);
  if (context_.firstSession) ready_[slot] = 0;
  // A connection the session had already (a repeated request of its own address): the
  // answer is all. A new one is reported once its NETMSG_SYN makes it the player's.
  if (c.connected && !context_.firstSession) return;
  if (c.connected) {
    context_.ReportStatus(3, slot);
    event.netId = slot;
    result = kNetClientConnected;
  }
}

void NetServer::HandleData(const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from) {
  if (!IsClientNetId(h.source) || !clients_[h.source].connected) {
    LogUnknownPlayer(from);
    return;
  }
  InOrderQueue& queue = clients_[h.source].queues[SequenceOf(h.type)];
  if (queue.BeyondWindow(h.id)) {
    context_.LogDropped(from.ip, "datagram", "id beyond the receive window");
    return;
  }
  SendAck(h);
  ReceivedRecord record;
  record.header = h;
  record.payload.assign(payload, payload + h.length);
  if (InsertReceived(std::move(record))) Relay(h.source, SequenceOf(h.type));
}

void NetServer::HandleAck(const DatagramHeader& h, const SocketAddress& from) {
  int player = h.source;
  if (player == kAllPlayers) {
    // The acknowledgement of a copy sent to every player names no one: its address does.
    player = -1;
    for (int c = 0; c < kClientSlots; ++c) {
      if (clients_[c].connected && clientAddresses_[c] == from) player = c;
    }
    if (player < 0) return;
  } else if (!IsClientNetId(player)) {
    return;
  } else if (!clients_[player].connected && (context_.playerAddress[player].address == 0 ||
                                             context_.playerAddress[player].address != from.ip)) {
    // Only what went to a player's table address (a new server's call) is acknowledged by a
    // player without a connection, and only from that address.
    context_.LogDropped(from.ip, "acknowledgement", "not from a player of the session");
    return;
  }
  // Acknowledgements carry no type: the record of that id and destination is looked for in the
  // types that can carry it.
  static constexpr int kTypes[] = {NETMSG_SESSIONINFO, NETMSG_READY, NETMSG_FORCECON, NETMSG_DATA,
                                   NETMSG_DISCONNECT, NETMSG_SERVERLEFT, NETMSG_SETUPDATA};
  for (int type : kTypes) {
    if (!RemoveQueued(h.id, player, type)) continue;
    if (type == NETMSG_FORCECON) LogNet("\nNet: Remove NETMSG_FORCECON from player %d ", player);
    if (type == NETMSG_DATA) {
      if (IsClientNetId(player) && clients_[player].connected) {
        CompletePing(clients_[player].ping, h.id, NETMSG_DATA);
      } else {
        LogNet("\nNET: Error - UpdatePing called for player %d", player);
      }
    }
    return;
  }
}

void NetServer::HandleDisconnect(const DatagramHeader& h, NetEvent& event, int& result) {
  SendAck(h);
  const int id = h.source;
  if (!IsClientNetId(id) || !clients_[id].connected) return;
  // What the player sent before the goodbye and the game has not read yet is still his word:
  // the other computers have it (it was relayed on arrival), so this one must carry it out too.
  for (InOrderQueue& waiting : clients_[id].queues) {
    while (ReceivedRecord* next = waiting.Next()) {
      const int destination = next->header.destination;
      if (!next->placeholder && (destination == kServerNetId || destination == kAllPlayers)) {
        departed_.push_back(std::move(*next));
      }
      waiting.PopNext();
    }
  }
  InOrderQueue& queue = clients_[id].queues[kDataSequence];
  if (static_cast<int32_t>(queue.lastDelivered - h.id) < 0) ++queue.lastDelivered;
  TellOthersDisconnected(id, 1);
  const std::string* stored = NameOf(id);
  const std::string name = stored ? *stored : std::string();
  const std::string address = AddressText(clientAddresses_[id].ip);
  DropPlayer(id);
  event.netId = id;
  event.name = name;
  LogNet("\nNet: Receive disconnect message from player %d", id);
  if (context_.firstSession) {
    LogNet("\nNet: Call CB_PlayerName: ID == %d , Remove == true", id);
    context_.ReportPlayerName(name, id + 1, address, true);
  }
  context_.ReportPlayerLost(id, 1);
  context_.ReportStatus(5, id);
  result = kNetPlayerLeft;
}

void NetServer::HandleSyn(const DatagramHeader& h, const SocketAddress& from, NetEvent& event, int& result) {
  const int id = h.source;
  // The answer to a pending request, from a port of the computer that asked: the slot becomes
  // this program's connection.
  const bool answer = IsPending(id) && clientAddresses_[id].ip == from.ip;
  if (answer && !CompleteConnection(id, from)) {
    Refuse(from);
    return;
  }
  if (!IsClientNetId(id) || !clients_[id].connected) {
    LogUnknownPlayer(from);
    return;
  }
  SendAck(h);
  if (answer) {
    event.netId = id;
    result = kNetClientConnected;
  }
  if (state_ == kStateAccepting) CompletePing(clients_[id].ping, h.id, NETMSG_SYN);
  if (context_.GameToNetEmpty() && !ready_[id]) {
    if (context_.firstSession) ready_[id] = 1;
    const std::string* name = NameOf(id);
    context_.ReportPlayerName(name ? *name : std::string(), id + 1, AddressText(clientAddresses_[id].ip), false);
  }
  LogNet("\nNet: Receive NETMSG_SYN from client (NetID == %d)", id);
  if (!context_.firstSession && state_ == kStateAccepting) {
    // A new server after a host change counts the players who came back.
    collecting_ = 1;
    ready_[id] = 1;
    if (1 + CountedAnswers() >= playerCount_) {
      migrationWait_.reset();
      SendSessionInfo();
      ClearAnswers();
    }
  }
}

void NetServer::HandleReady(const DatagramHeader& h, const SocketAddress& from, int& result) {
  const int id = h.source;
  if (!IsClientNetId(id) || !clients_[id].connected) {
    LogUnknownPlayer(from);
    return;
  }
  SendAck(h);
  if (state_ != kStateWaitReady) return;
  LogNet("\nNet: Receive NETMSG_READY from client (NetID == %d)", id);
  ready_[id] = 1;
  collecting_ = 1;
  if (AllAnswered()) result = CompleteSession();
}

void NetServer::HandleDatagram(const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from,
                               NetEvent& event, int& result) {
  switch (h.type) {
    case NETMSG_CONNECT:
      HandleConnect(h, payload, from, event, result);
      break;
    case NETMSG_DATA:
    case NETMSG_SETUPDATA:
      HandleData(h, payload, from);
      break;
    case NETMSG_ACK:
      HandleAck(h, from);
      break;
    case NETMSG_DISCONNECT:
      HandleDisconnect(h, event, result);
      break;
    case NETMSG_PING:
      if (IsClientNetId(h.source) && clients_[h.source].connected) {
        DatagramHeader echo;
        echo.type = NETMSG_PING;
        echo.destination = h.source;
        echo.source = kServerNetId;
        echo.id = h.id;
        SendDatagram(echo, nullptr, 0, h.source, nullptr);
      } else {
        LogUnknownPlayer(from);
      }
      break;
    case NETMSG_SYN:
      HandleSyn(h, from, event, result);
      break;
    case NETMSG_READY:
      HandleReady(h, from, result);
      break;
    case NETMSG_VOICE:
      // Voice comes from the players only (their address was checked on arrival).
      if (!IsClientNetId(h.source) || !clients_[h.source].connected) {
        LogUnknownPlayer(from);
      } else if (context_.voice) {
        context_.voice(payload - kDatagramHeaderSize, kDatagramHeaderSize + h.length);
      }
      break;
    default:
      break;  // nothing a server acts on
  }
}

void NetServer::ReadDiscovery() {
  ReadDatagrams(true, "discovery datagram", [this](const DatagramHeader& h, const uint8_t*, const SocketAddress& from) {
    if (h.type != NETMSG_DISCOVER) return true;
    const std::vector<uint8_t> info = EncodeServerInfo({clientCount_, ownName_});
    DatagramHeader answer;
    answer.type = NETMSG_SERVERINFO;
    answer.destination = 0;
    answer.source = kServerNetId;
    answer.id = 0;
    const SocketAddress to{from.ip, kDiscoveryPort};
    SendDatagram(answer, info.data(), info.size(), -1, &to);
    return true;
  });
}

int NetServer::Update(NetEvent& event) {
  event.Clear();
  context_.Sockets().Pump();
  ReadDiscovery();
  if (injectedReady_) {
    injectedReady_ = false;
    if (state_ == kStateWaitReady) return CompleteSession();
  }
  if (recheckAnswers_) {
    // A player lost while the others were answering counts as having answered.
    recheckAnswers_ = false;
    if (state_ == kStateWaitReady && AllAnswered()) return CompleteSession();
    if (state_ == kStateAccepting && !context_.firstSession && collecting_ && 1 + CountedAnswers() >= playerCount_) {
      migrationWait_.reset();
      SendSessionInfo();
      ClearAnswers();
    }
  }
  int result = kNetNothing;
  ReadDatagrams(false, "datagram", [&](const DatagramHeader& h, const uint8_t* payload, const SocketAddress& from) {
    if (IsClientNetId(h.source) && h.type != NETMSG_CONNECT && clients_[h.source].connected) {
      // A connected client is known by its whole address, IP and port: nobody else speaks for
      // it, not another computer and not another program on its own computer.
      if (!(clientAddresses_[h.source] == from)) {
        context_.LogDropped(from.ip, "datagram", "source net id of a player at another address");
        return true;
      }
      clients_[h.source].lastHeard = Now();
    }
    if (h.tag != tag_) {
      if (h.type == NETMSG_CONNECT) Refuse(from);
      return true;
    }
    HandleDatagram(h, payload, from, event, result);
    return result == kNetNothing;  // an event ends the reading for this frame
  });
  if (result == kNetPlayerLeft || result == kNetSessionReady) return result;
  const bool timedOut = CheckTimeouts() != 0;
  if (state_ == kStateAlone) return BecomeAlone();
  if (!timedOut) return result;
  LogNet("\nNet: CheckTimeouts == true ; Netstate == %d", state_);
  bool reported = false;
  int listed = 0;
  for (int id = 0; id < kClientSlots; ++id) {
    if (!clients_[id].lost || !clients_[id].connected) continue;
    LogNet("\nNet: Connection lost with player ID == %d", id);
    if (collecting_ || state_ == kStateWaitReady) recheckAnswers_ = true;
    const std::string* stored = NameOf(id);
    const bool hadName = stored != nullptr;
    const std::string name = stored ? *stored : std::string();
    const std::string address = AddressText(clientAddresses_[id].ip);
    DropPlayer(id);
    TellOthersDisconnected(id, 0);
    if (hadName) event.lost[listed++] = id;
    if (context_.firstSession) context_.ReportPlayerName(name, id + 1, address, true);
    context_.ReportPlayerLost(id, 0);
    context_.ReportStatus(4, id);
    reported = true;
  }
  return reported ? kNetConnectionLost : result;
}

int NetServer::CheckTimeouts() {
  const uint32_t now = Now();
  const uint32_t t = resendPeriod_;
  bool lost = false;
  for (ClientSlot& c : clients_) c.lost = 0;
  // A request whose program has not answered for as long as a player is waited for was never a
  // player: it goes without a word.
  for (int id = 0; id < kClientSlots; ++id) {
    if (clients_[id].pending && now - clients_[id].lastHeard > 10 * t) DropPending(id);
  }
  auto warn = [&](int player) {
    if (context_.serverWarned && now - context_.lastServerWarning <= 20 * t) return;
    context_.ReportStatus(0, player);
    context_.serverWarned = true;
    context_.lastServerWarning = now;
  };
  if (sessionActive_) {
    for (int id = 0; id < kClientSlots; ++id) {
      ClientSlot& c = clients_[id];
      if (!c.connected) continue;
      const uint32_t silence = now - c.lastHeard;
      if (silence > t * 10 / 2) warn(id);
      if (silence > 10 * t) {
        c.lost = 1;
        RemoveQueuedFor(id);
        LogNet("\nNet: Connection not checked by client %d", id);
        lost = true;
      }
    }
  }
  if (migrationWait_) {
    if (playerCount_ == 1) {
      migrationWait_.reset();
      state_ = kStateAlone;
    } else if (now - *migrationWait_ >= 10 * t) {
      playerCount_ = clientCount_ + 1;
      migrationWait_.reset();
      if (clientCount_ == 0) {
        state_ = kStateAlone;
      } else {
        SendSessionInfo();
        ClearAnswers();
      }
    }
  }
  std::vector<int> purged;
  auto isPurged = [&](int to) { return std::find(purged.begin(), purged.end(), to) != purged.end(); };
  // A new server's call names the player's net id of the last session, which another client may
  // hold in this one: it goes to the player's table address only, and a player who never answers
  // it is only left out of the new session.
  for (auto it = sendQueue_.begin(); it != sendQueue_.end();) {
    SendRecord& r = *it;
    if (r.header.type != NETMSG_FORCECON || now - r.lastSend < t) {
      ++it;
      continue;
    }
    const uint32_t address = IsClientNetId(r.to) ? context_.playerAddress[r.to].address : 0;
    if (r.sends >= kMaxSends || address == 0) {
      LogNet("\nNet: Unacknowledged datagram ID = %d type = %d to player %d", static_cast<int>(r.header.id),
             r.header.type, r.to);
      it = sendQueue_.erase(it);
      continue;
    }
    const SocketAddress to{address, kGamePort};
    SendDatagram(r.header, r.bytes.data() + kDatagramHeaderSize, r.header.length, r.to, &to);
    LogNet("\nNet: Resend datagram ID == %d type == %d to player %d, (%d) at %d", static_cast<int>(r.header.id),
           r.header.type, r.to, r.sends, static_cast<int>(now));
    r.lastSend = now;
    ++r.sends;
    ++it;
  }
  for (auto it = sendQueue_.begin(); it != sendQueue_.end(); ++it) {
    SendRecord& r = *it;
    if (r.header.type == NETMSG_FORCECON || isPurged(r.to) || now - r.lastSend < t) continue;
    if (r.sends >= kMaxSends) {
      if (IsClientNetId(r.to) && clients_[r.to].connected) {
        LogNet("\nNet: Unacknowledged datagram ID = %d type = %d to player %d", static_cast<int>(r.header.id),
               r.header.type, r.to);
        clients_[r.to].lost = 1;
      } else {
        LogNet("\nNet: Error - connection lost with unregistred player!!!");
      }
      purged.push_back(r.to);
      lost = true;
      continue;
    }
    const uint8_t* payload = r.bytes.data() + kDatagramHeaderSize;
    if (IsClientNetId(r.to) && clients_[r.to].connected) {
      SendDatagram(r.header, payload, r.header.length, r.to, nullptr);
    } else if (IsClientNetId(r.to) && context_.playerAddress[r.to].address != 0) {
      const SocketAddress to{context_.playerAddress[r.to].address, kGamePort};
      SendDatagram(r.header, payload, r.header.length, r.to, &to);
    } else {
      if (IsClientNetId(r.to)) clients_[r.to].lost = 1;
      purged.push_back(r.to);
      lost = true;
      break;
    }
    LogNet("\nNet: Resend datagram ID == %d type == %d to player %d, (%d) at %d", static_cast<int>(r.header.id),
           r.header.type, r.to, r.sends, static_cast<int>(now));
    if (context_.resend) context_.resend(&r.header.id, r.to);
    if (r.sends == 5) warn(r.to);
    r.lastSend = now;
    ++r.sends;
  }
  for (int to : purged) RemoveQueuedFor(to);
  return lost ? 1 : 0;
}

}  // namespace kvz
