// The exchange of player logos on the multiplayer setup screen: every player shows a TGA logo the
// others may not have. The logos travel in chunks of at most 1000 bytes through ordinary game
// messages (111 announce, 112 request, 113 data), at most one chunk per frame to the player that
// waited longest; received logos are kept in data\temp\logocache so a logo seen once is not sent
// again. The host is the hub: it fetches a client's logo from its owner and passes it on to the
// other clients while still receiving it, at least one chunk behind.
//
// Players are named by setup number: 0 the host, k the client of net id k - 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

constexpr uint8_t kLogoAnnounceType = 111;  // KVMSG_LogoAnnounce
constexpr uint8_t kLogoRequestType = 112;   // KVMSG_LogoRequest
constexpr uint8_t kLogoDataType = 113;      // KVMSG_LogoData
constexpr int kLogoAnnounceBytes = 12;
constexpr int kLogoRequestBytes = 8;
constexpr int kLogoDataHeaderBytes = 6;
constexpr int kLogoChunkBytes = 1000;
// The largest logo taken from the network.
constexpr int32_t kLogoMaxBytes = 256 * 1024;
constexpr int kLogoPlayers = 8;
// A transfer starts with this send interval (ms).
constexpr uint32_t kLogoStartInterval = 200;

// The XOR of every byte.
uint8_t LogoChecksum(const uint8_t* data, size_t size);

struct LogoAnnounce {
  int owner = 0;  // setup number 0-7
  int32_t size = 0;
  uint8_t checksum = 0;
};
struct LogoChunk {
  int owner = 0;
  const uint8_t* data = nullptr;  // inside the decoded message
  int length = 0;
};

// The three messages, field by field (little-endian; the resent flag and unused bytes 0).
std::array<uint8_t, kLogoAnnounceBytes> EncodeLogoAnnounce(const LogoAnnounce& announce);
std::array<uint8_t, kLogoRequestBytes> EncodeLogoRequest(int wanted);
std::vector<uint8_t> EncodeLogoData(int owner, const uint8_t* chunk, int length);
// Decoders: false for a message of another type, too short, an owner outside 0-7, a size outside
// 1..kLogoMaxBytes, a chunk of 0 or more than 1000 bytes or one reaching past the message.
bool DecodeLogoAnnounce(const uint8_t* message, int length, LogoAnnounce& out);
bool DecodeLogoRequest(const uint8_t* message, int length, int& wanted);
bool DecodeLogoData(const uint8_t* message, int length, LogoChunk& out);

class LogoCache {
 public:
  // What the cache needs of its computer.
  struct Link {
    bool server = true;
    int ownSetup = 0;  // this computer's setup number
    // GameServer::SendMessage (message, length, destination setup number): above 0 when sent.
    std::function<int(const uint8_t*, int, int)> send;
    // The tick counter in ms.
    std::function<uint32_t()> now;
    // The name shown in setup slot n (empty when the slot is unused).
    std::function<std::string(int)> slotName;
  };

  explicit LogoCache(Link link);
  ~LogoCache();
  LogoCache(const LogoCache&) = delete;
  LogoCache& operator=(const LogoCache&) = delete;

  // The cache of the setup screen that lives now (null when none).
  static LogoCache* Active();
  // A client learns its setup number once it is connected.
  void SetOwnSetup(int setup) { link_.ownSetup = setup; }

  // ------------------------------------------------------------ the Part's operations
  // Reads a logo file (packed file system) as the own logo: false for a missing or empty file.
  bool LoadOwnLogo(std::string_view path);
  // Host: a cached logo into the received buffer of n, to pass it on.
  bool LoadCachedLogo(int n, std::string_view path);
  // The cache file of that player name exists with exactly that size and checksum.
  bool CheckCacheFile(std::string_view name, int32_t size, uint8_t checksum) const;
  // Writes a completed logo as the cache file of setup slot n's player; its path into *nameOut.
  bool WriteCacheFile(int n, const uint8_t* data, int32_t length, std::string* nameOut);
  void PrepareReceive(int n, int32_t size);
  // A chunk of n's logo (a client: of the logo it receives): true when the logo is complete.
  bool StoreChunk(const uint8_t* data, int length, int n);
  void StartSend(int n, int source);
  void CancelReceive(int n);
  void FinishSend(int n);
  void RemovePlayer(int n);
  // Once per frame: at most one chunk to the player that waited longest, then the intervals decay.
  void SendPass();
  // The transport sends a reliable datagram again to `destinationNetId`: that player's interval
  // grows by a second, at most once a second.
  void OnDatagramResent(int destinationNetId);

  // ------------------------------------------------------------ the messages, as the screen hands them on
  enum class AnnounceResult { kRefused, kCached, kRequested, kQueued };
  // A 111: the logo is taken from the cache, requested or queued. The checksum is kept and the
  // owner marked in PlayerHasCustomLogo. Refused: bad message, a sender that may not speak for the
  // owner, or the own logo.
  AnnounceResult HandleAnnounce(const uint8_t* message, int length, int sender);
  // A 112: the requested logo starts going to the sender, on the host once its owner's
  // announcement is handled when it has not been yet (false when refused).
  bool HandleRequest(const uint8_t* message, int length, int sender);
  // A 113: the owner whose logo it completed (written to the cache), or -1.
  int HandleData(const uint8_t* message, int length, int sender);
  // The 111 of the own logo (false when there is none).
  bool OwnAnnounce(std::array<uint8_t, kLogoAnnounceBytes>& out) const;

  // ------------------------------------------------------------ what tests and the screen read
  const std::vector<uint8_t>& OwnLogo() const { return own_; }
  uint8_t OwnChecksum() const { return ownChecksum_; }
  const std::vector<uint8_t>& ReceivedLogo(int n) const { return received_[Slot(n)].data; }
  int32_t ReceivedCount(int n) const { return received_[Slot(n)].count; }
  bool Sending(int n) const { return transfers_[Slot(n)].active; }
  int32_t SentCount(int n) const { return transfers_[Slot(n)].sent; }
  int32_t SendSource(int n) const { return transfers_[Slot(n)].source; }
  uint32_t SendInterval(int n) const { return transfers_[Slot(n)].interval; }
  uint8_t AnnouncedChecksum(int n) const { return checksums_[Slot(n)]; }
  int ReceivingFrom() const { return receivingFrom_; }
  int SendingTo() const { return sendingTo_; }
  std::vector<int> RequestQueue() const { return queue_; }
  // Any logo still on its way (the setup's start check waits for them).
  bool TransfersRunning() const;

 private:
  struct Received {
    std::vector<uint8_t> data;
    int32_t expected = 0;
    int32_t count = -1;  // bytes received; -1 when not receiving
  };
  struct Transfer {
    bool active = false;
    int32_t source = -1;
    int32_t sent = -1;
    uint32_t lastSend = 0;
    uint32_t interval = kLogoStartInterval;
    uint32_t lastIncrease = 0;
  };

  static int Slot(int n) { return n >= 0 && n < kLogoPlayers ? n : 0; }
  static bool Valid(int n) { return n >= 0 && n < kLogoPlayers; }
  uint32_t Now() const { return link_.now ? link_.now() : 0; }
  void Request(int owner, int32_t size);
  // A client: the first queued owner's logo is asked for next.
  void RequestNextQueued();
  void EndTransfersFrom(int source);
  // Host: the transfers asked for before the owner's announcement was handled start now.
  void ServeWaitingRequests(int owner);
  // The next chunk for player n (its bytes and the logo's owner): false when none is ready now.
  bool NextChunk(int n, const uint8_t*& data, int& length);

  Link link_;
  std::vector<uint8_t> own_;
  uint8_t ownChecksum_ = 0;
  std::array<Received, kLogoPlayers> received_;
  std::array<Transfer, kLogoPlayers> transfers_;
  std::array<uint8_t, kLogoPlayers> checksums_{};
  int receivingFrom_ = -1;
  int sendingTo_ = -1;
  std::vector<int> queue_;  // client: owners waiting for their turn, in arrival order
  // Host, per logo owner: the players (bits by setup number) who asked for it before its
  // announcement was handled.
  std::array<uint8_t, kLogoPlayers> waiting_{};
};

}  // namespace kvz
