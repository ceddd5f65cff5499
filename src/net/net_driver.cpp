// The network driver: see net_driver.h.
#include "net/net_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log_manager.h"
#include "platform/net/address.h"
#include "render/byte_fields.h"

namespace kvz {

// ---------------------------------------------------------------- NetMessageHistory

const NetHistoryEntry& NetMessageHistory::Push(const uint8_t* message, size_t length, int32_t safeId,
                                               int32_t destination, int32_t compare, int32_t sender, uint32_t now) {
  // The ring writes at its index whether or not that slot is free, so message 1001 replaces
  // message 1 even if it has not expired.
  NetHistoryEntry& e = entries_[writeIndex_];
  e.message.assign(message, message + length);
  e.safeId = safeId;
  e.destination = destination;
  e.sender = sender;
  e.length = static_cast<uint16_t>(length);
  // Receive passes -1 for both, so received entries carry flag 1. Send passes the server's player
  // for a message addressed by player number, so the flag marks those that went to the host by its
  // number.
  e.flag = destination == compare ? 1 : 0;
  e.time = now;
  e.used = true;
  // Must change together with the entry: Find looks only at this array, so a stale id here would
  // make a new message look like a duplicate.
  safeIds_[writeIndex_] = safeId;
  LogNet("\nNDRV: Push: SafeID = %d, DataSize = %d, Time = %d", safeId, static_cast<int>(length),
         static_cast<int>(now));
  writeIndex_ = (writeIndex_ + 1) % kSize;
  return e;
}

void NetMessageHistory::Expire(uint32_t now) {
  const uint32_t limit = ExpiryMs();
  for (int i = 0; i < kSize; ++i) {
    NetHistoryEntry& e = entries_[i];
    // The unsigned difference stays right when the tick count wraps: recorded at 0xFFFFFF00 and
    // checked at 0x100, the age is 0x200, or 512 ms.
    if (!e.used || now - e.time < limit) continue;
    e = NetHistoryEntry{};
    safeIds_[i] = -1;
  }
}

int NetMessageHistory::Find(int32_t safeId) const {
  // -1 marks a free slot, so searching for it would report an empty entry as a match.
  if (safeId == -1) return -1;
  for (int i = 0; i < kSize; ++i) {
    if (safeIds_[i] == safeId) return i;
  }
  return -1;
}

void NetMessageHistory::Clear() {
  for (NetHistoryEntry& e : entries_) e = NetHistoryEntry{};
  std::fill(std::begin(safeIds_), std::end(safeIds_), -1);
  writeIndex_ = 0;
}

// ---------------------------------------------------------------- CNetDriver

CNetDriver::CNetDriver(NetContext& context) : context_(context) {
  std::fill(std::begin(lastVoiceConsumed_), std::end(lastVoiceConsumed_), -1);
  std::fill(std::begin(lostPlayers_), std::end(lostPlayers_), -1);
  // The context keeps a callback holding this object's address, so the destructor has to empty the
  // slot; the context can outlive the driver.
  context_.voice = [this](const uint8_t* datagram, size_t size) { OnVoiceDatagram(datagram, size); };
}

CNetDriver::~CNetDriver() {
  Close();
  context_.voice = nullptr;
}

// Returns 1 once an endpoint stands, 0 when creation failed or only a reset was asked for. On
// failure the old endpoint is already closed, so the driver has none.
int CNetDriver::Create(bool resetOnly, bool isServer) {
  isServer_ = isServer ? 1 : 0;
  if (serverPlayer_ == -1) serverPlayer_ = kServerNetId;
  // Histories and voice queues are wiped only until ClearFirstCreation is called. A host change
  // comes through here later and must keep them, since the kept messages are sent again and
  // duplicates still have to be recognised.
  if (firstCreation_) {
    std::fill(std::begin(voiceSendIds_), std::end(voiceSendIds_), 0u);
    std::fill(std::begin(lastVoiceConsumed_), std::end(lastVoiceConsumed_), -1);
    for (auto& queue : voiceQueues_) queue.clear();
    sent_.Clear();
    received_.Clear();
  }
  if (resetOnly) return 0;
  Close();
  if (isServer) {
    LogNet("\nCNetDriver: CreatingServer\n");
    auto server = std::make_unique<NetServer>(context_);
    if (!server->Created()) {
      LogNet("\nCNetDriver: CreatingServer - failed\n");
      return 0;
    }
    LogNet("\nCNetDriver: CreatingServer - successfull\n");
    // server_ and client_ only point at what endpoint_ owns. At most one of them is set, and the
    // other methods choose their role by which one it is.
    server_ = server.get();
    endpoint_ = std::move(server);
    // Set once and kept through later creations, so a client that becomes the host goes on with
    // its own series of SafeIDs instead of starting one that overlaps earlier messages.
    if (safeIdCounter_ == -1) safeIdCounter_ = firstSafeId_ = kServerNetId;
    return 1;
  }
  auto client = std::make_unique<NetClient>(context_);
  if (!client->Created()) {
    LogNet("\nCNetDriver: CreatingClient - failed\n");
    return 0;
  }
  LogNet("\nCNetDriver: CreatingClient - successfull\n");
  client_ = client.get();
  endpoint_ = std::move(client);
  return 1;
}

// Drops the endpoint and its flags but leaves the histories, the player table, the SafeID counter
// and sessionRunning_ alone; Migrate relies on that to carry the session over to a new endpoint.
void CNetDriver::Close() {
  if (endpoint_) endpoint_->Shutdown();
  endpoint_.reset();
  server_ = nullptr;
  client_ = nullptr;
  listening_ = 0;
  connected_ = 0;
  lingerStart_.reset();
}

int CNetDriver::StartListening() {
  if (server_ == nullptr || listening_) return 0;
  if (!server_->Listen()) return 0;
  listening_ = 1;
  return 1;
}

int CNetDriver::Connect(const char* text) {
  uint32_t address = 0;
  if (text == nullptr || !platform::net::ParseDottedQuad(text, address)) return 0;
  return ConnectAddress(address);
}

int CNetDriver::ConnectAddress(uint32_t address) {
  if (client_ == nullptr || connected_) return 0;
  const int result = client_->Connect(address);
  // Net ids are given anew by the server, so the old ones are cleared whatever the result of the
  // connection attempt. The player numbers in the slots stay.
  for (GameToNetSlot& slot : context_.gameToNet) slot.netId = -1;
  context_.ForgetDeparted();
  return result;
}

int CNetDriver::DiscoverServers() { return client_ ? client_->DiscoverServers() : 0; }

const DiscoveredServerEntry* CNetDriver::GetDiscoveredServers() {
  return client_ ? client_->NextDiscoveredServer() : nullptr;
}

void CNetDriver::SetLocalName(const char* name) {
  if (endpoint_ && name != nullptr) endpoint_->SetOwnName(name);
}

void CNetDriver::ReportServerName() {
  if (server_) server_->ReportOwnName();
}

void CNetDriver::SetClosed(bool closed) {
  if (server_) server_->SetClosed(closed);
}

void CNetDriver::StartSession(int players) {
  if (server_) server_->StartSession(players);
}

void CNetDriver::Leave() {
  const bool server = server_ != nullptr && listening_;
  const bool client = client_ != nullptr && connected_;
  if (!server && !client) return;
  // What this computer sent last (a chat line, the end of its turn) is acknowledged before it
  // says goodbye: the goodbye ends its connection at once, and what is still on the way with it
  // would be lost. The wait has a bound, for a network that no longer answers.
  const uint32_t start = context_.Now();
  while (endpoint_->SendQueueSize() > 0 && context_.Now() - start < kLeaveWaitMs) {
    NetEvent ignored;
    // Updating drives the acknowledgements and resends; an event that arrives meanwhile is
    // dropped, because this computer is leaving.
    endpoint_->Update(ignored);
    if (endpoint_->SendQueueSize() == 0) break;
    const uint32_t before = context_.Now();
    context_.Wait(kLeaveWaitStepMs);
    if (context_.Now() == before) break;  // a clock that stands still (a test's) waits for nothing
  }
  if (endpoint_->SendQueueSize() > 0) {
    LogNet("\nNDRV: Leaving with %d datagrams unacknowledged", static_cast<int>(endpoint_->SendQueueSize()));
  }
  if (server) server_->Leave();
  if (client) client_->Leave();
}

// Meant to be called again and again after leaving. The first call notes the time, the following
// ones keep the endpoint working for ten resend periods (2000 ms at a period of 200 ms), and the
// call after that closes it. Once closed, further calls do nothing.
void CNetDriver::Linger() {
  if (!endpoint_) return;
  const uint32_t now = context_.Now();
  if (!lingerStart_) {
    lingerStart_ = now;
    LogNet("\nNDRV: Start linger loop (time == %d)", static_cast<int>(now));
  }
  if (now - *lingerStart_ < 10 * endpoint_->ResendPeriod()) {
    // The last reliable datagrams are sent again until they are acknowledged.
    NetEvent ignored;
    endpoint_->Update(ignored);
    endpoint_->SetState(kStateLingering);
    return;
  }
  Close();
  LogNet("\nNDRV: Shut down (time == %d)!", static_cast<int>(now));
}

void CNetDriver::KickPlayer(int setupNumber) {
  // Setup number 0 is the server itself, which is never kicked.
  if (setupNumber < 1 || setupNumber > kClientSlots) return;
  // Setup numbers are one above client net ids, as 0 is the host: setup number 3 is net id 2.
  if (server_) server_->KickPlayer(setupNumber - 1);
  if (client_) client_->DropPlayer(setupNumber - 1);
}

// ---------------------------------------------------------------- messages

int32_t CNetDriver::NextSafeId() {
  const int32_t id = safeIdCounter_;
  safeIdCounter_ += 8;
  return id;
}

bool CNetDriver::NumberedHere(int32_t safeId) const {
  // Starting at 2 with the counter at 26, the ids 2, 10 and 18 were given here; 26 is not given
  // yet, and 11 fails because 11 - 2 leaves a remainder of 1.
  return firstSafeId_ >= 0 && safeId >= firstSafeId_ && safeId < safeIdCounter_ && (safeId - firstSafeId_) % 8 == 0;
}

// Takes bytes that already carry their SafeID and returns -1 when there is no endpoint or the
// destination has no net id. The first-session flag decides both how the destination is read and
// which kind of datagram is sent.
int CNetDriver::Transmit(const uint8_t* framed, int length, int destination) {
  if (!endpoint_) return -1;
  if (destination == kToServerPlayer) destination = serverPlayer_;
  int netId = -1;
  if (context_.firstSession) {
    // On the setup screen players are named by setup number: 0 the host, k the client k - 1.
    if (destination == kToAllPlayers) {
      netId = kAllPlayers;
    } else if (destination == 0) {
      netId = kServerNetId;
    } else if (destination >= 1 && destination <= kClientSlots) {
      netId = destination - 1;
    }
  } else {
    netId = destination == kToAllPlayers ? kAllPlayers : PlayerToNetId(destination);
  }
  if (netId == -1) {
    LogNet("\nNDRV: Send: no net id for player %d", destination);
    return -1;
  }
  if (context_.firstSession) return endpoint_->SendSetupData(framed, static_cast<size_t>(length), netId);
  return endpoint_->SendData(framed, static_cast<size_t>(length), netId);
}

int CNetDriver::Send(const uint8_t* message, int length, int destination) {
  if (message == nullptr) return 0;
  const bool running = context_.firstSession || GetState() == kStateRunning;
  // During a host change nothing goes out, but what the game sends is kept in the sent history:
  // the recovery at the session-ready event that ends the change sends it again.
  const bool keep = !running && HostChangeUnderWay() && historyEnabled_;
  if (!running && !keep) return -1;
  if (length < 2 || length > static_cast<int>(kMaxGameMessage)) {
    LogNet("\nNDRV: Send: refused a message of %d bytes (at most %d)", length, static_cast<int>(kMaxGameMessage));
    return -1;
  }
  LogNet("\nNDRV: Send message type %d to %d at time %d", message[0], destination,
         static_cast<int>(context_.Now()));
  // A new message always gets a SafeID: the preset one while the game server announces a
  // request it carried out, else a new one.
  const int32_t safeId = presetSafeId_ != -1 ? presetSafeId_ : NextSafeId();
  std::vector<uint8_t> framed(message, message + length);
  framed.resize(static_cast<size_t>(length) + kSafeIdSize);
  // The SafeID goes behind the message, so the type stays at byte 0 and the game's own offsets
  // hold for framed messages too.
  PutU32(framed.data() + length, static_cast<uint32_t>(safeId));
  // Recorded before the transmission and whatever its result, so a message whose sending fails can
  // still be found in the sent history.
  if (historyEnabled_) {
    if (destination == kToServerPlayer) {
      // The entry stores the real player number of the host of that moment, not the alias, so it
      // still tells who was meant after the host has changed.
      sent_.Push(framed.data(), framed.size(), safeId, serverPlayer_, -1, -1, context_.Now());
    } else {
      sent_.Push(framed.data(), framed.size(), safeId, destination, serverPlayer_, -1, context_.Now());
    }
  }
  if (!running) {
    LogNet("\nNDRV: Send: kept message type %d with SafeID == %d until the host change ends", message[0], safeId);
    // The message is in the sent history although the result is -1, so here -1 does not mean that
    // it is lost.
    return -1;
  }
  return Transmit(framed.data(), static_cast<int>(framed.size()), destination);
}

// Sends a framed message again under the SafeID it already has. Receivers that still remember the
// id drop it as a duplicate, and it is not recorded a second time.
int CNetDriver::SendStored(const uint8_t* framed, int length, int destination) {
  if (framed == nullptr) return 0;
  if (!context_.firstSession && GetState() != kStateRunning) return -1;
  if (length < static_cast<int>(kMinFramedMessage) || length > static_cast<int>(kMaxDatagramPayload)) return -1;
  return Transmit(framed, length, destination);
}

int CNetDriver::Receive(uint8_t* buffer, int capacity, int& sender) {
  sender = -1;
  lastReceivedDestination_ = -1;
  // The buffer must hold a full payload, SafeID included, although the returned length leaves the
  // SafeID out.
  if (!endpoint_ || buffer == nullptr || capacity < static_cast<int>(kMaxDatagramPayload)) return -1;
  int netId = -1;
  const int n = endpoint_->ReceiveNext(buffer, static_cast<size_t>(capacity), netId);
  if (n < 0) return -1;
  if (n < static_cast<int>(kMinFramedMessage)) {
    // Too short to hold a type, its resent flag and a SafeID.
    if (context_.DropLogAllowed((uint64_t{1} << 32) | static_cast<uint32_t>(netId))) {
      LogNet("\nNDRV: Receive: dropped a message of %d bytes from net id %d", n, netId);
    }
    return -1;
  }
  LogNet("\nNDRV: Receive message type %d  at time %d", buffer[0], static_cast<int>(context_.Now()));
  const int32_t safeId = static_cast<int32_t>(ByteFields(buffer + n - kSafeIdSize, kSafeIdSize).U32(0));
  // A duplicate returns -1 like a message that is too short, so -1 does not prove that the queue
  // is empty; HasMessage answers that.
  if (received_.Find(safeId) >= 0) {
    LogNet("\nNDRV: Receive: data skiped (already received)");
    return -1;
  }
  lastReceivedSafeId_ = safeId;
  // Players are named as Send names them: by setup number on the setup screen, else by game
  // player. The destination tells the game whether a message for every player came to it alone.
  auto player = [this](int id) {
    if (context_.firstSession) return id == kServerNetId ? 0 : (IsClientNetId(id) ? id + 1 : -1);
    const int current = NetIdToPlayer(id);
    // A player who left: what he sent before his goodbye (the server relayed it ahead of the
    // goodbye, nothing after it) is still his.
    if (current == -1 && id >= 0 && id < kNetIdSlots) return static_cast<int>(context_.departedPlayer[id]);
    return current;
  };
  sender = player(netId);
  const int destination = endpoint_->LastDestination();
  lastReceivedDestination_ = destination == kAllPlayers ? kToAllPlayers : player(destination);
  // Recorded with its SafeID still attached, as in the sent history, so that an entry can go to
  // SendStored unchanged.
  received_.Push(buffer, static_cast<size_t>(n), safeId, -1, -1, sender, context_.Now());
  return n - static_cast<int>(kSafeIdSize);
}

// Only the server side fills netId; on a client it keeps the caller's value.
bool CNetDriver::HasMessage(int& netId) {
  if (server_) return server_->HasMessage(netId);
  return client_ != nullptr && client_->HasMessage();
}

void CNetDriver::RelayToOthers(const uint8_t* message, int length, int sender) {
  if (server_ == nullptr || server_->State() != kStateRunning) return;
  for (int player = 0; player < kNetIdSlots; ++player) {
    if (player == sender || player == serverPlayer_ || !IsPlayerConnected(player)) continue;
    // Each copy goes through Send and takes its own SafeID, unless a preset one is in force, which
    // all copies then share.
    Send(message, length, player);
  }
}

// ---------------------------------------------------------------- events

bool CNetDriver::HostChangeUnderWay() const {
  if (hostChanging_) return true;
  // A client that a new server called back before it saw the old one go is changing host too.
  return client_ != nullptr && sessionRunning_ && client_->State() != kStateRunning &&
         client_->State() != kStateLingering;
}

void CNetDriver::DumpTable() const {
  LogNet("\n=================== GAME TO NET TABLE ===================");
  for (const GameToNetSlot& slot : context_.gameToNet) {
    LogNet("\nIN GAME PLAYER ID: %d     NETWORK PLAYER ID %d", slot.player, slot.netId);
  }
  LogNet("\n========================================================\n");
}

// Replaces the endpoint after the host is gone. The client with creation order 1 becomes the
// server, the others reconnect as clients and move up one place. With orders 1, 2 and 3, the first
// hosts now, and the other two continue as 1 and 2, ready for the next loss.
int CNetDriver::Migrate() {
  // Name, order, net id and player count are read first because Close destroys the client that
  // holds them.
  const std::string name = client_->OwnName();
  const int32_t order = client_->ServerCreationOrder();
  LogNet("\nNDRV: pCLient->ServCrOrder == %d", order);
  const int32_t savedId = client_->ConfirmedNetId();
  const int32_t count = client_->PlayerCount();
  hostChanging_ = true;
  Close();
  if (order == 1) {
    context_.ReportStatus(1, serverPlayer_);
    // On failure no endpoint is left, and the next Update reports kDriverLostBeforeSession because
    // the session still counts as running.
    if (!Create(false, true)) return kDriverNothing;
    if (server_->Listen()) {
      listening_ = 1;
      LogNet("\nNDRV: New server listening!\n");
    }
    // The lost host no longer counts as a player.
    server_->SetPlayerCount(count - 1);
    server_->SetOwnNetId(savedId);
    server_->SendForceConnect();
    server_->StartMigrationWait();
    isServer_ = 1;
    previousServerPlayer_ = serverPlayer_;
    // The new server is still listed under its old client net id, so that id finds its game
    // player. The previous host was saved just before, for PreviousServerPlayer.
    serverPlayer_ = NetIdToPlayer(savedId);
    server_->SetOwnName(name);
    return kDriverNewServer;
  }
  if (!Create(false, false)) return kDriverNothing;
  client_->SetState(kStateReconnecting);
  client_->SetConfirmedNetId(savedId);
  LogNet("\nNDRV: Create new client !");
  client_->SetServerCreationOrder(order);
  client_->OnServerDown();
  // OnServerDown runs with the old order in place; the client moves up only afterwards.
  client_->SetServerCreationOrder(order - 1);
  client_->SetPlayerCount(count - 1);
  client_->SetOwnName(name);
  return kDriverPlayersLost;
}

// Runs the endpoint once, translates its event from net ids to game players and keeps the table in
// step. The returned code is the driver's, and the event's fields hold player numbers where a
// player left or was lost.
int CNetDriver::Update(NetEvent& event) {
  const uint32_t now = context_.Now();
  // Nothing is forgotten while a host change is under way, so that no message is carried out
  // twice however long the change takes.
  if (!HostChangeUnderWay()) {
    sent_.Expire(now);
    // Received messages are remembered 10 s longer than sent ones, so a stored message sent again
    // late in its life can still be recognised as a duplicate, unless newer traffic has pushed it
    // out of the ring.
    received_.Expire(now);
  }
  if (!endpoint_) {
    LogNet(isServer_ ? "\nNDRV: Crash !!! pServer not created but called !!!"
                     : "\nNDRV: Crash !!! pClient not created but called !!!");
    event.Clear();
    return sessionRunning_ ? kDriverLostBeforeSession : kDriverNothing;
  }
  const int code = endpoint_->Update(event);
  // Looked up before the cases below free a slot; afterwards the same net id would give -1.
  const int player = NetIdToPlayer(event.netId);
  auto playerLeft = [&]() {
    const int slot = context_.SlotOfNetId(event.netId);
    if (slot < 0) return static_cast<int>(kDriverNothing);
    if (!context_.firstSession && event.netId >= 0 && event.netId < kNetIdSlots) {
      // Saved before the slot is freed, because Receive may still find messages from this net id
      // in the queue and needs the player they belong to.
      context_.departedPlayer[event.netId] = player;
    }
    context_.gameToNet[slot].netId = -1;
    event.netId = player;
    return static_cast<int>(kDriverPlayerLeft);
  };
  auto sessionReady = [&]() {
    // Players get their game numbers only at the first start. After a host change they must keep
    // them, so firstCreation_ has to be cleared in between; a second renumbering would shift the
    // clients again.
    if (firstCreation_) RenumberPlayers();
    sessionRunning_ = 1;
    hostChanging_ = false;
    DumpTable();
    return static_cast<int>(kDriverSessionReady);
  };
  if (server_) {
    switch (code) {
      case kNetPlayerLeft:
        return playerLeft();
      case kNetConnectionLost: {
        if (!sessionRunning_) return kDriverLostBeforeSession;
        std::fill(std::begin(lostPlayers_), std::end(lostPlayers_), -1);
        int listed = 0;
        for (int32_t& id : event.lost) {
          if (id == -1) continue;
          const int slot = context_.SlotOfNetId(id);
          if (slot < 0) return kDriverNothing;
          lostPlayers_[listed++] = context_.gameToNet[slot].player;
          context_.gameToNet[slot].netId = -1;
          // Clearing the net id leaves the slot's player in place, so it can still be read here.
          // The lost players go both into the event and into lostPlayers_, which starts filled
          // with -1.
          id = context_.gameToNet[slot].player;
        }
        return kDriverPlayersLost;
      }
      case kNetSessionReady:
        return sessionReady();
      default:
        // Other codes pass through unchanged, so the transport's numbers for them have to mean the
        // same in NetDriverEvent.
        return code;
    }
  }
  int result = code;
  switch (code) {
    case kNetPlayerLeft:
      return playerLeft();
    case kNetConnected:
      // A client knows its net id only once connected, so its SafeID series starts here. A
      // reconnection during a host change keeps the running series.
      if (safeIdCounter_ == -1) safeIdCounter_ = firstSafeId_ = client_->OwnNetId();
      connected_ = 1;
      return kDriverConnected;
    case kNetSessionReady:
      if (serverPlayer_ != -1) previousServerPlayer_ = serverPlayer_;
      // After a host change this finds the game player of the new host; at the first start the
      // renumbering in sessionReady then sets it to 0.
      serverPlayer_ = NetIdToPlayer(kServerNetId);
      return sessionReady();
    case kNetBecomeServer:
    case kNetServerLeft:
    case kNetConnectionLost: {
      // Order 1 is what makes Migrate take the server branch.
      if (code == kNetBecomeServer) client_->SetServerCreationOrder(1);
      // A server that says goodbye to a client outside the running state simply ends the matter:
      // the game hears that the server left, and no host change starts.
      if (code == kNetServerLeft && client_->State() != kStateRunning && client_->State() != kStateBecomeServer) {
        return kDriverServerLeft;
      }
      if (code != kNetBecomeServer) {
        const int slot = context_.SlotOfNetId(kServerNetId);
        if (slot >= 0) context_.gameToNet[slot].netId = -1;
      }
      // Only a session that is running and past the setup screen changes host. Before that the
      // loss is just reported, as a departed server on the setup screen and as a loss before the
      // session otherwise.
      if (!sessionRunning_) {
        result = context_.firstSession ? kDriverServerLeft : kDriverLostBeforeSession;
      } else if (context_.firstSession) {
        result = kDriverServerLeft;
      } else {
        result = Migrate();
        context_.firstSession = 0;
      }
      break;
    }
    default:
      return code;
  }
  if (result != kDriverNothing) {
    for (int32_t& id : event.lost) {
      if (id != -1) id = NetIdToPlayer(id);
    }
    // Uses the player looked up before the old host's slot was freed, so the event can still name
    // him.
    if (result != kDriverRefused) event.netId = player;
  }
  return result;
}

// ---------------------------------------------------------------- players

int CNetDriver::GetOwnPlayer() const {
  // A server has a player number only once it listens, a client only once it is connected; until
  // then the answer is -1.
  if (server_) return listening_ ? serverPlayer_ : -1;
  if (client_) return connected_ ? NetIdToPlayer(client_->ConfirmedNetId()) : -1;
  return -1;
}

const char* CNetDriver::GetPlayerName(int player) const {
  if (!endpoint_) return nullptr;
  // -1 asks for this computer's own name, which is available even before a connection stands.
  if (player == -1) return endpoint_->OwnName().c_str();
  if (!IsPlayerConnected(player)) return nullptr;
  const std::string* name = endpoint_->NameOf(PlayerToNetId(player));
  return name ? name->c_str() : nullptr;
}

const char* CNetDriver::GetNetIdName(int netId) const {
  if (!endpoint_) return nullptr;
  const std::string* name = endpoint_->NameOf(netId);
  return name ? name->c_str() : nullptr;
}

const char* CNetDriver::GetAddressText(uint32_t address) {
  if (address == 0 && endpoint_) address = endpoint_->OwnAddress();
  const std::string text = platform::net::FormatDottedQuad(address);
  std::snprintf(addressText_, sizeof addressText_, "%s", text.c_str());
  return addressText_;
}

int CNetDriver::GetClientCount() const { return server_ ? server_->ClientCount() : 0; }

void CNetDriver::SetMaxPlayers(int count) {
  if (server_) server_->SetPlayerCount(count);
}

int CNetDriver::GetPlayerCount() const { return endpoint_ ? endpoint_->PlayerCount() : 0; }

// On the server this is the local clock, on a client the client's idea of the server's clock, and
// 0 without an endpoint.
uint32_t CNetDriver::GetServerTime() const {
  if (server_) return context_.Now();
  return client_ ? client_->ServerClock() : 0;
}

void CNetDriver::SetResendPeriod(uint32_t ms) {
  if (endpoint_) endpoint_->SetResendPeriod(ms);
}

void CNetDriver::ResetSilenceTimers() {
  if (server_) server_->ResetSilenceTimers();
  if (client_) client_->ResetSilenceTimer();
}

bool CNetDriver::IsPlayerConnected(int player) const {
  if (!(server_ && listening_) && !(client_ && connected_)) return false;
  return player >= 0 && PlayerToNetId(player) != -1;
}

int CNetDriver::NetIdToPlayer(int netId) const {
  const int slot = context_.SlotOfNetId(netId);
  return slot < 0 ? -1 : context_.gameToNet[slot].player;
}

int CNetDriver::PlayerToNetId(int player) const {
  if (player < 0) return -1;
  for (const GameToNetSlot& slot : context_.gameToNet) {
    // A slot freed by a departure keeps its player number with net id -1, so a player who left
    // gives -1 here and counts as not connected.
    if (slot.player == player) return slot.netId;
  }
  return -1;
}

// Turns net ids into game numbers: the host becomes 0 and client net id k becomes k + 1, so net id
// 2 is player 3. These match the setup numbers used before the start. Running it twice would give
// wrong numbers, as it reads the old ones as net ids.
void CNetDriver::RenumberPlayers() {
  for (GameToNetSlot& slot : context_.gameToNet) {
    if (slot.player == -1) continue;
    slot.player = slot.player == kServerNetId ? 0 : slot.player + 1;
  }
  serverPlayer_ = 0;
}

void CNetDriver::ResetPlayerMap() { context_.ClearGameToNet(); }

int CNetDriver::MapSlotPlayer(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(std::size(context_.gameToNet))) return -1;
  const GameToNetSlot& s = context_.gameToNet[slot];
  return s.netId == -1 ? -1 : s.player;
}

void CNetDriver::SetMapSlotPlayer(int slot, int player) {
  if (slot < 0 || slot >= static_cast<int>(std::size(context_.gameToNet))) return;
  // A free slot is left alone, so a number can only be given to a player who is present.
  if (context_.gameToNet[slot].netId != -1) context_.gameToNet[slot].player = player;
}

void CNetDriver::ClearHistories() {
  sent_.Clear();
  received_.Clear();
}

int CNetDriver::GetState() const { return endpoint_ ? endpoint_->State() : -1; }

// ---------------------------------------------------------------- voice

void CNetDriver::OnVoiceDatagram(const uint8_t* datagram, size_t size) {
  // The header may only be read once the datagram is known to be long enough for one.
  if (size < kDatagramHeaderSize) return;
  const DatagramHeader h = ReadDatagramHeader(datagram);
  const int sender = h.source;
  // Voice only comes from the players of the session.
  if (sender < 0 || sender >= kNetIdSlots || NetIdToPlayer(sender) == -1) {
    if (context_.DropLogAllowed((uint64_t{1} << 32) | static_cast<uint32_t>(sender))) {
      LogNet("\nNDRV: Dropped voice from net id %d, not a player of the session", sender);
    }
    return;
  }
  LogNet("\nNDRV: Time = %d", static_cast<int>(context_.Now()));
  // The signed difference drops what the voice chat has already passed: after id 10 was consumed,
  // 9 gives -1 and 10 gives 0, both dropped, while 11 gives 1 and is kept. -1 means nothing was
  // consumed yet.
  if (lastVoiceConsumed_[sender] != -1 &&
      static_cast<int32_t>(h.id - static_cast<uint32_t>(lastVoiceConsumed_[sender])) <= 0) {
    LogNet("\nNDRV: Recv voice chat msg and remove it (ID == %d)", static_cast<int>(h.id));
    return;
  }
  std::deque<std::vector<uint8_t>>& queue = voiceQueues_[sender];
  auto idOf = [](const std::vector<uint8_t>& d) { return ReadDatagramHeader(d.data()).id; };
  // Datagrams can arrive out of order, so each is inserted by id: with 5, 6 and 9 queued, 7 goes
  // before 9. A second 7 finds its equal at that place and is dropped by the next check.
  auto at = std::lower_bound(queue.begin(), queue.end(), h.id,
                             [&](const std::vector<uint8_t>& d, uint32_t id) { return idOf(d) < id; });
  if (at != queue.end() && idOf(*at) == h.id) return;
  queue.insert(at, std::vector<uint8_t>(datagram, datagram + size));
  // A sender nobody listens to does not fill the memory: the oldest datagram goes.
  if (queue.size() > kMaxQueuedVoice) queue.pop_front();
  LogNet("\nNDRV: Recv voice chat msg : id == %d, from == %d,data size == %d", static_cast<int>(h.id), sender,
         static_cast<int>(h.length));
}

}  // namespace kvz
