// The link to the web lobby: see lobby_link.h.
#include "net/lobby_link.h"

#include <algorithm>
#include <cstdlib>

#include "base/log_manager.h"
#include "net/datagram.h"
#include "platform/net/socket.h"
#include "platform/sys.h"
#include "render/byte_fields.h"

namespace kvz {
namespace {

// The address as four bytes a.b.c.d read as a little-endian word: how it lies in a datagram.
uint32_t WireWord(uint32_t ip) {
  uint8_t bytes[4];
  platform::net::WriteAddressBytes(ip, bytes);
  return ByteFields(bytes, 4).U32(0);
}

// The copy supplies the terminating zero that strtol needs and a view need not have. Text without
// leading digits gives 0, and anything after the number is ignored.
int32_t Integer(std::string_view text) {
  const std::string copy(text);
  return static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// The array starts zeroed, so bytes 6, 7 and 13 to 15, which no field fills, go out as 0.
std::array<uint8_t, kLobbyMessageBytes> EncodeLobbyMessage(const LobbyMessage& m) {
  std::array<uint8_t, kLobbyMessageBytes> out{};
  PutU16(&out[0], m.version);
  PutU16(&out[2], m.type);
  PutU16(&out[4], m.length);
  platform::net::WriteAddressBytes(m.address, &out[8]);
  out[12] = m.ackWanted ? 1 : 0;
  PutU32(&out[16], m.tick);
  PutU32(&out[20], m.data);
  return out;
}

// Fills out only on success. Bytes beyond the first 24 are ignored.
bool DecodeLobbyMessage(const uint8_t* data, size_t size, LobbyMessage& out) {
  if (data == nullptr || size < kLobbyMessageBytes) return false;
  const ByteFields f(data, size);
  if (f.U16(0) != 2) return false;
  LobbyMessage m;
  m.version = 2;
  m.type = f.U16(2);
  m.length = f.U16(4);
  // The address has its first byte highest, unlike the other fields: bytes 1, 2, 3, 4 give
  // 0x01020304.
  m.address = (uint32_t{data[8]} << 24) | (uint32_t{data[9]} << 16) | (uint32_t{data[10]} << 8) | data[11];
  m.ackWanted = data[12] != 0;
  m.tick = f.U32(16);
  m.data = f.U32(20);
  out = m;
  return true;
}

// Only a reference to the factory is kept, so it must outlive the link.
LobbyLink::LobbyLink(platform::net::SocketFactory& sockets) : sockets_(sockets) {}
// Defined here because the header only declares UdpSocket, and destroying the unique_ptr needs the
// whole type.
LobbyLink::~LobbyLink() = default;

bool LobbyLink::LoadParameterFile(const char* path) {
  std::string contents;
  if (path == nullptr || !platform::ReadWholeFile(path, contents)) return false;
  return LoadParameters(contents);
}

// Reads "key=value" lines in file order, and the order matters: some lines use what earlier ones
// set. The lists and the field bits start empty, while other values keep what they had until a
// line replaces them. A false from a "Parameter" line leaves the fields read so far in place.
bool LobbyLink::LoadParameters(std::string_view text) {
  playerIds_.clear();
  logos_.clear();
  playerAddresses_.clear();
  setFields_ = 0;
  if (!sockets_.Startup()) return false;
  // Needed before the lines are read, because each "PlayerIPn" address is compared with it to find
  // the own lobby id.
  ownAddress_ = sockets_.OwnAddress(0);
  sockets_.Cleanup();
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line without '=' is passed over; it never swallows the next one.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // Cuts off a port: "a.b.c.d:port" becomes "a.b.c.d", and a value without a colon stays whole.
    const std::string_view address = value.substr(0, value.find(':'));
    if (key == "GameParamName") {
      settings_.missionName = std::string(value);
      setFields_ |= kLobbyFieldMission;
      LogNet("\nLobby: Mission name:%s", settings_.missionName.c_str());
    } else if (key == "NumberOfPlayers") {
      // Must come before the logo lines, whose number is limited by this count.
      playerCount_ = Integer(value);
      setFields_ |= kLobbyFieldPlayers;
      LogNet("\nLobby: Number of players = %d", playerCount_);
    } else if (key == "LocalPlayerNickname") {
      nickname_ = std::string(value);
      setFields_ |= kLobbyFieldNickname;
      if (nickname_.size() > kLobbyNicknameMax) {
        nickname_.resize(kLobbyNicknameMax);
        LogNet("\nLobby: nickname cut to %d characters", static_cast<int>(kLobbyNicknameMax));
      }
      LogNet("\nLobby: Local player name:%s", nickname_.c_str());
    } else if (key == "LocalPlayerCreator") {
      creator_ = StartsWith(value, "true") ? 1 : 0;
      setFields_ |= kLobbyFieldCreator;
      LogNet("\nLobby: Local player creates game = %s", std::string(value).c_str());
    } else if (key == "LocalPlayerTeamID") {
      settings_.ownAlliance = Integer(value);
      setFields_ |= kLobbyFieldAlliance;
      LogNet("\nLOBBY: LocalPlayerTeamID = %d", settings_.ownAlliance);
    } else if (key == "MapSet") {
      settings_.scenarioName = std::string(value);
      setFields_ |= kLobbyFieldScenario;
      LogNet("\nLOBBY: MapSet = %s", settings_.scenarioName.c_str());
    } else if (key == "LocalPlayerIslandID") {
      islandId_ = Integer(value);
      setFields_ |= kLobbyFieldIsland;
      LogNet("\nLOBBY: LocalPlayerIslandID = %d", islandId_);
    } else if (key == "TurnTime") {
      // The lobby gives minutes; the game keeps seconds. No minutes, or fewer than none, mean no
      // limit; the minutes are bounded so that the seconds cannot overflow.
      const int32_t minutes = Integer(value);
      // 3 minutes give 180 seconds, 2000 are cut to 1440 and give 86400, and 0 gives -1.
      settings_.turnTimeLimit = minutes <= 0 ? -1 : std::min(minutes, kLobbyTurnMinutesMax) * 60;
      setFields_ |= kLobbyFieldTurnTime;
      LogNet("\nLOBBY: Turntimelimit = %d", settings_.turnTimeLimit);
    } else if (key == "CombatMode") {
      settings_.combatMode = value == "Normal" ? 1 : 2;
      setFields_ |= kLobbyFieldCombat;
    } else if (key == "TechLevel") {
      settings_.techLevel = value == "Basic" ? 0 : value == "Level1" ? 1 : 2;
      setFields_ |= kLobbyFieldTech;
    } else if (key == "ParameterCount") {
      parameterCount_ = Integer(value);
    } else if (key == "Parameter") {
      // The values are counted, not stored, and only if "ParameterCount" came earlier with at
      // least 1. For a count of 3, "4,5,6" and "4,,6" pass, since an empty value before a comma
      // counts; "4,5," has only two and fails.
      if (parameterCount_ >= 1) {
        int32_t values = 0;
        size_t at = 0;
        while (values < parameterCount_ && at <= value.size()) {
          const size_t comma = value.find(',', at);
          const std::string_view one = value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
          if (one.empty() && comma == std::string_view::npos) break;
          ++values;
          if (comma == std::string_view::npos) break;
          at = comma + 1;
        }
        if (values < parameterCount_) return false;
      }
    } else {
      // The first player's address is also the game host's. The line goes on to the "PlayerIP"
      // branch below, so it fills the address list as well.
      if (key == "PlayerIP0") {
        platform::net::SocketAddress host;
        if (platform::net::ParseSocketAddress(address, 1, host)) {
          gameHost_ = host.ip;
          setFields_ |= kLobbyFieldGameHost;
        }
      }
      if (StartsWith(key, "PlayerID")) {
        // Ids are appended in the order of their lines; the number in the key is not read.
        if (playerIds_.size() < static_cast<size_t>(kLobbyPlayers)) playerIds_.push_back(Integer(value));
      } else if (StartsWith(key, "PlayerIP")) {
        const std::string_view number = key.substr(8);
        const int32_t n = number.empty() ? -1 : Integer(number);
        platform::net::SocketAddress player;
        if (n >= 0 && n < kLobbyPlayers && platform::net::ParseSocketAddress(address, 1, player)) {
          // Gaps are filled with 0: if "PlayerIP2" comes first, the list gets three entries and
          // the first two stay 0 until their own lines come.
          if (playerAddresses_.size() <= static_cast<size_t>(n)) playerAddresses_.resize(static_cast<size_t>(n) + 1, 0);
          playerAddresses_[static_cast<size_t>(n)] = player.ip;
        }
        if (n >= 0 && n < kLobbyPlayers && platform::net::ParseSocketAddress(address, 1, player) &&
            player.ip == ownAddress_) {
          // The id is looked up by the line's number, so the "PlayerID" lines must come before
          // this one; otherwise the own id becomes -1.
          ownLobbyId_ = static_cast<size_t>(n) < playerIds_.size() ? playerIds_[static_cast<size_t>(n)] : -1;
          setFields_ |= kLobbyFieldLobbyId;
          LogNet("\nLOBBY: MyLobby ID = %d", ownLobbyId_);
        }
      } else if (StartsWith(key, "Player") && !StartsWith(key, "PlayerI")) {
        // Any other "Player" key names a logo. Logos are kept in line order, up to the announced
        // player count and at most 12.
        if (static_cast<int32_t>(logos_.size()) < std::min(playerCount_, kLobbyPlayers)) logos_.emplace_back(value);
      }
    }
  }
  return true;
}

// Address 0 marks a gap in the list and is refused first. The search stops at the end of the
// shorter list, and of two equal addresses the lower index wins.
int32_t LobbyLink::LogoIndexOfAddress(uint32_t address) const {
  if (address == 0) return -1;
  for (size_t n = 0; n < playerAddresses_.size() && n < logos_.size(); ++n) {
    if (playerAddresses_[n] == address) return static_cast<int32_t>(n);
  }
  return -1;
}

// The stored server address changes only when the whole text is accepted. Port 0 is refused
// because HasServerAddress takes it to mean that there is no address.
bool LobbyLink::ParseAddress(const char* text) {
  platform::net::SocketAddress parsed;
  if (text == nullptr || std::string_view(text).find(':') == std::string_view::npos ||
      !platform::net::ParseSocketAddress(text, 0, parsed) || parsed.port == 0) {
    return false;
  }
  server_ = parsed;
  return true;
}

// An existing socket is used again. Binding to port 0 lets the system choose a free port, and a
// socket that cannot be bound is dropped so that the next call tries a new one.
bool LobbyLink::Open() {
  if (!socket_) {
    socket_ = sockets_.Open();
    if (!socket_ || !socket_->Bind(0)) {
      socket_.reset();
      return false;
    }
  }
  active_ = true;
  startPending_ = true;
  return true;
}

// Only the flag changes: the socket stays, and Send and Receive do not look at the flag.
void LobbyLink::Close() { active_ = false; }

bool LobbyLink::Send(const LobbyMessage& message) {
  if (!socket_ || !HasServerAddress()) return false;
  const auto bytes = EncodeLobbyMessage(message);
  return socket_->SendTo(server_, bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
}

// True means that a message came which needs no further answer from the link; its contents are
// logged and acknowledged, but not handed to the caller.
bool LobbyLink::Receive() {
  if (!socket_) return false;
  uint8_t buffer[100];
  platform::net::SocketAddress from;
  const int n = socket_->ReceiveFrom(buffer, sizeof buffer, from);
  if (n <= 0) return false;
  LobbyMessage m;
  // Only whole lobby datagrams from the lobby server itself.
  if (!(from == server_) || !DecodeLobbyMessage(buffer, static_cast<size_t>(n), m)) return false;
  LogNet("\nMessage (type %d) from Lobby Server.", m.type);
  if (m.ackWanted) {
    LobbyMessage ack;
    ack.type = kLobbyAck;
    ack.address = ownAddress_;
    ack.tick = platform::GetTickCount();
    // Tells the server which message type is being acknowledged.
    ack.data = m.type;
    Send(ack);
  }
  if (m.type == kLobbyEndOfSession) {
    LobbyMessage answer;
    answer.type = kLobbyEndAnswer;
    answer.address = ownAddress_;
    answer.tick = platform::GetTickCount();
    Send(answer);
    LogNet("\nLOBBY: the lobby server ended the session; the game goes on");
    return false;
  }
  return true;
}

void LobbyLink::SendMissionStarted() {
  LobbyMessage m;
  m.type = kLobbyMissionStarted;
  m.address = ownAddress_;
  m.ackWanted = true;
  m.tick = platform::GetTickCount();
  // An own id that was never found, -1, goes out as 0xFFFFFFFF.
  m.data = static_cast<uint32_t>(ownLobbyId_);
  Send(m);
}

void LobbyLink::SendGameEnded() {
  LobbyMessage m;
  m.type = kLobbyGameEnded;
  m.address = ownAddress_;
  m.ackWanted = true;
  m.tick = platform::GetTickCount();
  // The own address travels twice: in the address field and here as a word, turned by WireWord
  // into the order of the datagram's bytes.
  m.data = WireWord(ownAddress_);
  Send(m);
  Close();
}

}  // namespace kvz
