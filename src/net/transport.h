// The UDP transport of a network game: the server endpoint (net id 7) and the client endpoints
// (net ids 0-6), polled once per frame by the network driver. Reliable datagrams are queued and
// sent again every resend period until acknowledged; data reaches each computer once and, per
// source, in order, relayed through the server; pings and silence find lost players; the
// session protocol agrees the net ids, and when the server is lost the client first in the
// server-creation order becomes the new server and calls the others back.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/net_context.h"
#include "platform/net/socket.h"

namespace kvz {

// The ports of the game: the server's game socket, and its discovery socket.
constexpr uint16_t kGamePort = 3000;
constexpr uint16_t kDiscoveryPort = 6002;
// The resend period T unless set.
constexpr uint32_t kDefaultResendPeriod = 1000;
// Sends of a reliable datagram before its destination counts as lost.
constexpr int kMaxSends = 10;
// A data id further than this above the last delivered one is refused.
constexpr uint32_t kReceiveWindow = 1024;
// At most this many datagrams are read from one socket per frame.
constexpr int kMaxReadsPerUpdate = 4096;
// At most this many servers are listed after a discovery.
constexpr size_t kMaxDiscoveredServers = 100;

// Events returned by Update.
enum NetEventCode : int {
  kNetNothing = 0,
  kNetPlayerLeft = 1,
  kNetConnectionLost = 2,
  kNetRefused = 3,
  kNetClientConnected = 4,
  kNetConnected = 5,
  kNetTimedOut = 6,
  kNetServerLeft = 7,
  kNetSessionReady = 8,
  kNetBecomeServer = 9,
};

// Endpoint states.
enum NetState : int32_t {
  kStateAccepting = 0,     // server: players join; client: -
  kStateConnecting = 1,    // client: until the last NETMSG_SESSIONINFO
  kStateWaitReady = 2,     // session information sent / NETMSG_READY sent
  kStateRunning = 3,
  kStateReconnecting = 4,  // client: the server was lost; probing the players above
  kStateAwaitForce = 5,    // client: someone above answered; waiting for NETMSG_FORCECON
  kStateBecomeServer = 6,  // client: nobody above is left
  kStateAlone = 7,         // server: no other player came back
  kStateLingering = 8,
};

// The record Update fills.
struct NetEvent {
  int32_t netId = -1;
  std::string name;
  int32_t lost[7] = {-1, -1, -1, -1, -1, -1, -1};
  void Clear();
};

// A server found by discovery.
struct DiscoveredServerEntry {
  std::string name;  // at most 31 characters
  uint32_t address = 0;
  int32_t clients = 0;
};

// A reliable datagram not yet acknowledged.
struct SendRecord {
  DatagramHeader header;
  std::vector<uint8_t> bytes;  // header and payload
  int32_t to = -1;             // the net id it goes to (a copy for 1000 goes to one client)
  uint32_t lastSend = 0;
  int32_t sends = 0;
};

// A received data datagram waiting for its turn; a placeholder stands for a datagram of the
// same sequence that was handled on arrival.
struct ReceivedRecord {
  DatagramHeader header;
  std::vector<uint8_t> payload;
  bool placeholder = false;
};

// The datagrams of one sequence of one source, by id, delivered in id order.
struct InOrderQueue {
  std::map<uint32_t, ReceivedRecord> records;
  uint32_t lastDelivered = 0;
  uint32_t lastRelayed = 0;  // server: copies to others go out in id order too
  // False for an id already delivered, already waiting, or too far ahead.
  bool Accepts(uint32_t id) const;
  // Whether an id lies further ahead than the window lets anything wait.
  bool BeyondWindow(uint32_t id) const;
  // Files a record when its id is accepted; false otherwise.
  bool Insert(ReceivedRecord&& record);
  // The record next in order, or null.
  ReceivedRecord* Next();
  void PopNext();
  void Reset();
};

// The sequences a datagram belongs to.
enum Sequence : int { kSetupSequence = 0, kDataSequence = 1 };
inline Sequence SequenceOf(int type) { return type == NETMSG_SETUPDATA ? kSetupSequence : kDataSequence; }
inline bool IsClientNetId(int id) { return id >= 0 && id < kClientSlots; }

struct PingRecord {
  int32_t id = -1;
  int32_t type = -1;
  uint32_t timeSent = 0;
  uint8_t pending = 0;
  uint32_t roundTrip = 0;  // the last measured, ms
};

struct ClockProbe {
  uint32_t timeSent = 0;
  uint32_t id = 0;
};

// NetSocketInfo: the sockets and addresses of an endpoint.
struct NetSocketInfo {
  uint32_t ownAddress = 0;
  std::unique_ptr<platform::net::UdpSocket> gameSocket;
  uint16_t clientPort = kGamePort;
  uint16_t serverPort = kDiscoveryPort;
  std::unique_ptr<platform::net::UdpSocket> discoverySocket;
  bool started = false;
  std::string hostName;
};

// ---------------------------------------------------------------- NetPeer

class NetPeer {
 public:
  explicit NetPeer(NetContext& context);
  virtual ~NetPeer();
  NetPeer(const NetPeer&) = delete;
  NetPeer& operator=(const NetPeer&) = delete;

  // The operations in their slots.
  virtual bool IsServer() const = 0;
  // Files a received data datagram; 0 when it is a duplicate (or out of the window).
  virtual int InsertReceived(ReceivedRecord&& record) = 0;
  // Sends header and payload to net id `to` (server) or the server (client), or to `address`
  // through a temporary socket. The bytes sent or -1.
  virtual int SendDatagram(DatagramHeader header, const uint8_t* payload, size_t size, int to,
                           const platform::net::SocketAddress* address) = 0;
  // One raw datagram from the game socket (size as ReceiveFrom reports it).
  virtual int ReceiveRaw(uint8_t* buffer, size_t capacity, platform::net::SocketAddress& from) = 0;
  // Once per frame: reads what arrived, resends, finds lost players. The event.
  virtual int Update(NetEvent& event) = 0;

  // What the driver uses of both endpoints.
  // The payload of the next deliverable data datagram and its sender's net id; its length, or
  // -1 when none (or it does not fit `capacity`, when it is dropped).
  virtual int ReceiveNext(uint8_t* buffer, size_t capacity, int& sender) = 0;
  // The destination the last message ReceiveNext gave was sent to: a client's net id, 7 the
  // server, or 1000 every player (a relayed copy keeps the destination its sender wrote).
  int32_t LastDestination() const { return lastDestination_; }
  // Sends data (NETMSG_DATA) or setup data (NETMSG_SETUPDATA) to a net id or 1000; the server
  // writes `sender` as the source (10000 itself). The bytes sent, or -1.
  virtual int SendData(const uint8_t* data, size_t size, int destination, int sender = 10000) = 0;
  virtual int SendSetupData(const uint8_t* data, size_t size, int destination, int sender = 10000) = 0;
  virtual void Shutdown() = 0;

  void SetOwnName(const std::string& name);
  const std::string& OwnName() const { return ownName_; }
  void SetResendPeriod(uint32_t ms) { resendPeriod_ = ms; }
  uint32_t ResendPeriod() const { return resendPeriod_; }
  void SetPlayerCount(int32_t count) { playerCount_ = count; }
  int32_t PlayerCount() const { return playerCount_; }
  int32_t State() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  int32_t OwnNetId() const { return ownNetId_; }
  int32_t ConfirmedNetId() const { return confirmedNetId_; }
  // The stored name of a net id (the own name for the own entry); null when none.
  const std::string* NameOf(int netId) const;
  size_t SendQueueSize() const { return sendQueue_.size(); }
  const std::list<SendRecord>& SendQueue() const { return sendQueue_; }
  uint32_t OwnAddress() const { return sockets_.ownAddress; }
  // The port of the game socket, 0 without one.
  uint16_t GamePort() const { return sockets_.gameSocket ? sockets_.gameSocket->LocalPort() : 0; }

 protected:
  uint32_t Now() const { return context_.Now(); }
  // Starts the socket layer and learns the own address; false when it cannot.
  bool StartSockets();
  void StopSockets();
  // A new socket, optionally bound to a port and broadcasting; null when it cannot be had.
  std::unique_ptr<platform::net::UdpSocket> OpenSocket(int port, bool broadcast);
  // Reads and forgets everything waiting on a socket.
  static void Drain(platform::net::UdpSocket* socket);
  // Reads what waits on the game socket (through ReceiveRaw) or the discovery socket, at most
  // kMaxReadsPerUpdate datagrams. Each that keeps to its type's rule goes to `handle` (header,
  // payload, sender), which returns false to stop the reading; the others are logged.
  using DatagramHandler =
      std::function<bool(const DatagramHeader&, const uint8_t* payload, const platform::net::SocketAddress& from)>;
  void ReadDatagrams(bool discovery, const char* what, const DatagramHandler& handle);
  // Sends through a temporary socket that is closed afterwards.
  int SendThroughTemporary(const platform::net::SocketAddress& to, const std::vector<uint8_t>& bytes);
  // Stamps the tag and the length into the header and sends header and payload: to `address`
  // through a temporary socket when one is given, else through `socket` to `to`. -1 when it
  // cannot go.
  int SendBuilt(DatagramHeader header, const uint8_t* payload, size_t size, platform::net::UdpSocket* socket,
                const platform::net::SocketAddress& to, const platform::net::SocketAddress* address);
  // Appends a reliable datagram to the send queue (sent once, count 1) and returns the send's
  // result.
  int SendReliable(DatagramHeader header, const uint8_t* payload, size_t size, int to,
                   const platform::net::SocketAddress* address = nullptr);
  void RemoveQueuedFor(int to);
  // Removes the first record of the id, destination and type; true when there was one.
  bool RemoveQueued(uint32_t id, int to, int type);
  void StoreName(int netId, const std::string& name);
  void FreeName(int netId);
  void FreeNamesButOwn();
  void PointOwnNameAt(int netId) { ownNameEntry_ = netId; }
  void StartPing(PingRecord& ping, uint32_t id, int type);
  // Completes the measurement when its keys match.
  void CompletePing(PingRecord& ping, uint32_t id, int type);
  // Writes the address text the callbacks carry.
  static std::string AddressText(uint32_t address);
  // The net-id map of the session being set up.
  void CreateNetIdMap();
  void FreeNetIdMap() { netIdMap_.reset(); }
  // Rebuilds GameToNetTable from the net-id map, reporting the players left out.
  void RebuildGameToNetTable();
  // Net ids counted as answered while collecting (NETMSG_SYN, NETMSG_SESSIONINFO, NETMSG_READY).
  int CountedAnswers() const;
  void ClearAnswers();

  NetContext& context_;
  std::list<SendRecord> sendQueue_;
  std::list<ClockProbe> clockProbes_;  // newest first
  std::optional<std::array<int32_t, kNetIdSlots>> netIdMap_;
  uint8_t ready_[kNetIdSlots] = {};
  uint8_t collecting_ = 0;
  int32_t playerCount_ = kNetIdSlots;
  uint8_t sessionActive_ = 0;
  int32_t state_ = kStateAccepting;
  int32_t ownNetId_ = kNoNetId;
  int32_t confirmedNetId_ = kNoNetId;
  uint32_t resendPeriod_ = kDefaultResendPeriod;
  std::string ownName_;
  std::string names_[kNetIdSlots];
  bool hasName_[kNetIdSlots] = {};
  int ownNameEntry_ = -1;
  uint8_t tag_ = 0;
  NetSocketInfo sockets_;
  int32_t lastDestination_ = kNoNetId;
};

// ---------------------------------------------------------------- server

class NetServerBase : public NetPeer {
 public:
  explicit NetServerBase(NetContext& context) : NetPeer(context) {}
  bool IsServer() const override { return true; }
  int InsertReceived(ReceivedRecord&& record) override;

  virtual int FindOrAddClient(const platform::net::SocketAddress& address) = 0;
  virtual int SendAck(const DatagramHeader& header) = 0;
  virtual void DropPlayer(int id) = 0;
  virtual void DropAllPlayers() = 0;
  // A datagram to a bare address at the client port; kept in the transport's operations, no exchange uses it yet.
  virtual int SendToAddress(const std::vector<uint8_t>& datagram, uint32_t address) = 0;
  virtual int Listen() = 0;
  virtual uint32_t GetPlayerAddress(int id) const = 0;
  virtual void SendForceConnect() = 0;
  virtual void KickPlayer(int id) = 0;

  int32_t ClientCount() const { return clientCount_; }
  // Whether a slot holds a connection request still waiting for its NETMSG_SYN.
  bool IsPending(int id) const { return id >= 0 && id < kClientSlots && clients_[id].pending != 0; }
  bool IsConnected(int id) const { return id >= 0 && id < kClientSlots && clients_[id].connected != 0; }
  void SetClosed(bool closed) { closed_ = closed ? 1 : 0; }
  void StartMigrationWait() { migrationWait_ = Now(); }
  void SetOwnNetId(int id) { ownNetId_ = id; }
  uint32_t LastHeard(int id) const { return clients_[id].lastHeard; }

 protected:
  struct ClientSlot {
    InOrderQueue queues[2];
    int ready = -1;  // the sequence whose next record is the message ready for delivery
    uint8_t dropped = 0;
    uint32_t nextId[2] = {1, 1};  // setup data, data
    int32_t connected = 0;
    PingRecord ping;
    uint32_t lastHeard = 0;
    int32_t lost = 0;
    // A connection request answered whose NETMSG_SYN has not come: the slot holds no player yet
    // (it is not connected); the net id the request named (-1 a first connection).
    uint8_t pending = 0;
    int32_t pendingSource = kNoNetId;
  };
  ClientSlot clients_[kClientSlots];
  int32_t listening_ = 0;
  int32_t clientCount_ = 0;
  uint8_t closed_ = 0;
  bool injectedReady_ = false;
  DatagramHeader injectedHeader_;
  std::optional<uint32_t> migrationWait_;
  uint8_t sessionReady_ = 0;
};

class NetServer : public NetServerBase {
 public:
  // Starts the socket layer; Created() tells whether that worked.
  explicit NetServer(NetContext& context);
  ~NetServer() override;
  bool Created() const { return sockets_.started; }

  int SendDatagram(DatagramHeader header, const uint8_t* payload, size_t size, int to,
                   const platform::net::SocketAddress* address) override;
  int ReceiveRaw(uint8_t* buffer, size_t capacity, platform::net::SocketAddress& from) override;
  int Update(NetEvent& event) override;
  int FindOrAddClient(const platform::net::SocketAddress& address) override;
  int SendAck(const DatagramHeader& header) override;
  void DropPlayer(int id) override;
  void DropAllPlayers() override;
  int SendToAddress(const std::vector<uint8_t>& datagram, uint32_t address) override;
  int Listen() override;
  void Shutdown() override;
  uint32_t GetPlayerAddress(int id) const override;
  void SendForceConnect() override;
  void KickPlayer(int id) override;

  int ReceiveNext(uint8_t* buffer, size_t capacity, int& sender) override;
  int SendData(const uint8_t* data, size_t size, int destination, int sender = 10000) override;
  int SendSetupData(const uint8_t* data, size_t size, int destination, int sender = 10000) override;
  // Whether a message waits for delivery: from `netId`, or with 1001 from any client (then the
  // lowest such net id is written back). 7 or more other than 1001 gives false.
  bool HasMessage(int& netId);
  // The session with `count` players: every client learns who plays.
  void StartSession(int count);
  // NETMSG_SERVERLEFT to every client; the endpoint lingers.
  void Leave();
  // Calls CB_PlayerName with the own name and address.
  void ReportOwnName();
  // Every client counts as just heard from.
  void ResetSilenceTimers();

 private:
  int SendSequenced(int type, Sequence sequence, const uint8_t* data, size_t size, int destination, int sender);
  // A reliable datagram of the server's own to one client, with that client's next data id.
  void SendInDataSequence(int type, int client, const uint8_t* payload, size_t size);
  void HandleDatagram(const DatagramHeader& h, const uint8_t* payload, const platform::net::SocketAddress& from,
                      NetEvent& event, int& result);
  void HandleConnect(const DatagramHeader& h, const uint8_t* payload, const platform::net::SocketAddress& from,
                     NetEvent& event, int& result);
  void HandleData(const DatagramHeader& h, const uint8_t* payload, const platform::net::SocketAddress& from);
  void HandleAck(const DatagramHeader& h, const platform::net::SocketAddress& from);
  void HandleDisconnect(const DatagramHeader& h, NetEvent& event, int& result);
  void HandleSyn(const DatagramHeader& h, const platform::net::SocketAddress& from, NetEvent& event, int& result);
  // The pending request of a slot becomes the player's connection, from the address of its
  // NETMSG_SYN: false when the session has no room for it.
  bool CompleteConnection(int id, const platform::net::SocketAddress& from);
  void DropPending(int id);
  void HandleReady(const DatagramHeader& h, const platform::net::SocketAddress& from, int& result);
  void ReadDiscovery();
  void Refuse(const platform::net::SocketAddress& to);
  // Why a connection request from that address may not have a slot; empty when it may.
  std::string SlotRefusal(const platform::net::SocketAddress& from) const;
  // "Datagram from unknown player!", at most once a second per address.
  void LogUnknownPlayer(const platform::net::SocketAddress& from);
  // Relays the records of a source that are next in order and not yet relayed.
  void Relay(int source, Sequence sequence);
  // Looks for the next deliverable record of a source; true when it has one ready.
  bool ScanSource(int source);
  void SendSessionInfo();
  // Whether every connected client has answered the step being collected.
  bool AllAnswered() const;
  int CompleteSession();
  int CheckTimeouts();
  int BecomeAlone();
  void TellOthersDisconnected(int id, uint8_t announced);

  std::unique_ptr<platform::net::UdpSocket> clientSockets_[kClientSlots];
  platform::net::SocketAddress clientAddresses_[kClientSlots];
  bool recheckAnswers_ = false;
  // What players who said goodbye had sent to this computer before it, still unread by the game:
  // delivered before anything else.
  std::deque<ReceivedRecord> departed_;
};

// ---------------------------------------------------------------- client

class NetClientBase : public NetPeer {
 public:
  explicit NetClientBase(NetContext& context) : NetPeer(context) {}
  bool IsServer() const override { return false; }
  int InsertReceived(ReceivedRecord&& record) override;

  // A bare header to the server; kept with the client's sends, no exchange sends one alone yet.
  virtual int SendHeader(DatagramHeader header) = 0;
  virtual void ResetSession() = 0;
  // As the server's: a datagram to a bare address; kept in the transport's operations, no exchange uses it yet.
  virtual int SendToAddress(const std::vector<uint8_t>& datagram, uint32_t address) = 0;
  virtual int Connect(uint32_t address) = 0;
  virtual int DiscoverServers() = 0;
  virtual void OnServerDown() = 0;
  virtual void DropPlayer(int id) = 0;

  bool Connected() const { return connected_ != 0; }
  int32_t ClockOffset() const { return clockOffset_; }
  // Tick count + clock offset once connected, else 0.
  uint32_t ServerClock() const { return connected_ ? Now() + static_cast<uint32_t>(clockOffset_) : 0; }
  int32_t ServerCreationOrder() const { return serverCreationOrder_; }
  void SetServerCreationOrder(int32_t order) { serverCreationOrder_ = order; }
  void SetConfirmedNetId(int32_t id) { confirmedNetId_ = id; }
  bool NobodyAboveAnswered() const { return nobodyAbove_ != 0; }
  int32_t OutstandingPing() const { return outstandingPing_; }

 protected:
  uint32_t pingCounter_ = 0;
  int32_t clockOffset_ = 0;
  uint32_t nextId_[2] = {1, 1};  // setup data, data
  InOrderQueue queues_[2];
  int32_t connected_ = 0;
  int32_t outstandingPing_ = -1;
  int32_t reconnectProbes_[kClientSlots] = {-1, -1, -1, -1, -1, -1, -1};
  uint8_t nobodyAbove_ = 1;
  uint8_t awaitingForce_ = 1;
  int32_t serverCreationOrder_ = -1;
  uint32_t lastHeard_ = 0;
  PingRecord ping_;
  std::optional<uint32_t> forceDeadline_;
};

class NetClient : public NetClientBase {
 public:
  explicit NetClient(NetContext& context);
  ~NetClient() override;
  bool Created() const { return sockets_.started; }

  int SendDatagram(DatagramHeader header, const uint8_t* payload, size_t size, int to,
                   const platform::net::SocketAddress* address) override;
  int ReceiveRaw(uint8_t* buffer, size_t capacity, platform::net::SocketAddress& from) override;
  int Update(NetEvent& event) override;
  int SendHeader(DatagramHeader header) override;
  void ResetSession() override;
  int SendToAddress(const std::vector<uint8_t>& datagram, uint32_t address) override;
  int Connect(uint32_t address) override;
  void Shutdown() override;
  int DiscoverServers() override;
  void OnServerDown() override;
  void DropPlayer(int id) override;

  int ReceiveNext(uint8_t* buffer, size_t capacity, int& sender) override;
  int SendData(const uint8_t* data, size_t size, int destination, int sender = 10000) override;
  int SendSetupData(const uint8_t* data, size_t size, int destination, int sender = 10000) override;
  // Whether the head of the received data is deliverable.
  bool HasMessage();
  // The next discovered server, each once after a discovery, then null.
  const DiscoveredServerEntry* NextDiscoveredServer();
  // NETMSG_DISCONNECT to the server; the endpoint lingers.
  void Leave();
  void ResetSilenceTimer() { lastHeard_ = Now(); }
  uint32_t ServerAddress() const { return serverAddress_.ip; }

 private:
  int SendSequenced(int type, Sequence sequence, const uint8_t* data, size_t size, int destination);
  // A reliable datagram of the client's own to the server, with its next data id.
  void SendInDataSequence(int type, const uint8_t* payload, size_t size);
  void HandleDatagram(const DatagramHeader& h, const uint8_t* payload, const platform::net::SocketAddress& from,
                      NetEvent& event, int& result);
  void HandleConnAck(const DatagramHeader& h, const uint8_t* payload, const platform::net::SocketAddress& from,
                     NetEvent& event, int& result);
  // Whether a datagram comes from the server: from its address, and once connected from the
  // socket its connection acknowledge came from.
  bool FromServer(const platform::net::SocketAddress& from) const;
  // Whether it comes from the table address of a client net id.
  bool FromPlayer(int netId, const platform::net::SocketAddress& from) const;
  // Whether a datagram of its type may come from that address.
  bool Admits(const DatagramHeader& h, const platform::net::SocketAddress& from, bool server) const;
  void HandleDisconnect(const DatagramHeader& h, const uint8_t* payload, NetEvent& event, int& result);
  void HandleSessionInfo(const DatagramHeader& h, const uint8_t* payload);
  void HandleReady(const DatagramHeader& h, int& result);
  void HandleForceConnect(const DatagramHeader& h, const uint8_t* payload, const platform::net::SocketAddress& from);
  void HandleAck(const DatagramHeader& h);
  void ReadDiscovery();
  void SendAckFor(const DatagramHeader& h, const platform::net::SocketAddress* address = nullptr);
  int CheckTimeouts();
  bool Reconnecting() const { return state_ == kStateReconnecting || state_ == kStateAwaitForce; }
  // Skips placeholders at the head of a sequence; the next real record or null.
  ReceivedRecord* NextDeliverable(Sequence& sequence);

  platform::net::SocketAddress serverAddress_;
  // Where the server sends to this client from (learnt from its connection acknowledge).
  platform::net::SocketAddress serverSendAddress_;
  std::vector<DiscoveredServerEntry> discovered_;
  size_t discoveredNext_ = 0;
};

}  // namespace kvz
