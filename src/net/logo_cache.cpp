// The exchange of player logos: see logo_cache.h.
#include "net/logo_cache.h"

#include <algorithm>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "net/datagram.h"
#include "net/multiplayer_services.h"
#include "net/player_files.h"
#include "platform/atomic_file.h"
#include "platform/sys.h"
#include "render/byte_fields.h"

namespace kvz {
namespace {

// The constructor, the destructor and Active share this one static pointer; it comes back by
// reference so that they can assign it.
LogoCache*& ActivePointer() {
  static LogoCache* active = nullptr;
  return active;
}

// The setup number of a transport net id: client net id k is k + 1, the server's id 7 is 0.
int SetupOfNetId(int netId) {
  if (netId == 7) return 0;
  return netId >= 0 && netId < 7 ? netId + 1 : -1;
}

// A logo file (archived or loose) of 1 byte to kLogoMaxBytes: a larger one is refused after
// reading one byte past the limit, never read whole.
bool ReadLogoFile(std::string_view path, std::string& bytes) {
  const auto read = FileSystem().ReadWholeFile(path, bytes, static_cast<uint32_t>(kLogoMaxBytes) + 1);
  return read == PackedFileSystem::WholeRead::kRead && !bytes.empty() && bytes.size() <= static_cast<size_t>(kLogoMaxBytes);
}

}  // namespace

// XOR ignores the order of bytes, so 0x12, 0x34 and 0x34, 0x12 both give 0x26; no bytes give 0.
uint8_t LogoChecksum(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum ^= data[i];
  return sum;
}

std::array<uint8_t, kLogoAnnounceBytes> EncodeLogoAnnounce(const LogoAnnounce& announce) {
  std::array<uint8_t, kLogoAnnounceBytes> m{};
  m[0] = kLogoAnnounceType;
  m[2] = static_cast<uint8_t>(announce.owner);
  PutU32(&m[4], static_cast<uint32_t>(announce.size));
  m[8] = announce.checksum;
  return m;
}

std::array<uint8_t, kLogoRequestBytes> EncodeLogoRequest(int wanted) {
  std::array<uint8_t, kLogoRequestBytes> m{};
  m[0] = kLogoRequestType;
  PutU32(&m[4], static_cast<uint32_t>(wanted));
  return m;
}

std::vector<uint8_t> EncodeLogoData(int owner, const uint8_t* chunk, int length) {
  // The clamp comes before the buffer is sized, so a full chunk makes a message of 1006 bytes and
  // a negative length a bare header, which DecodeLogoData refuses.
  length = std::clamp(length, 0, kLogoChunkBytes);
  std::vector<uint8_t> m(static_cast<size_t>(kLogoDataHeaderBytes + length), 0);
  m[0] = kLogoDataType;
  PutU16(&m[2], static_cast<uint16_t>(length));
  m[4] = static_cast<uint8_t>(owner);
  if (length > 0) std::copy(chunk, chunk + length, m.begin() + kLogoDataHeaderBytes);
  return m;
}

bool DecodeLogoAnnounce(const uint8_t* message, int length, LogoAnnounce& out) {
  if (message == nullptr || length < kLogoAnnounceBytes || message[0] != kLogoAnnounceType) return false;
  const int owner = message[2];
  // The size is read as signed, so a value with the top bit set turns negative and fails the check
  // below instead of passing as a huge size.
  const int32_t size = ByteFields(message, static_cast<size_t>(length)).I32(4);
  if (owner >= kLogoPlayers || size <= 0 || size > kLogoMaxBytes) return false;
  out = {owner, size, message[8]};
  return true;
}

bool DecodeLogoRequest(const uint8_t* message, int length, int& wanted) {
  if (message == nullptr || length < kLogoRequestBytes || message[0] != kLogoRequestType) return false;
  const uint32_t w = ByteFields(message, static_cast<size_t>(length)).U32(4);
  if (w >= static_cast<uint32_t>(kLogoPlayers)) return false;
  wanted = static_cast<int>(w);
  return true;
}

bool DecodeLogoData(const uint8_t* message, int length, LogoChunk& out) {
  if (message == nullptr || length < kLogoDataHeaderBytes || message[0] != kLogoDataType) return false;
  const int n = static_cast<int>(ByteFields(message, static_cast<size_t>(length)).U16(2));
  const int owner = message[4];
  if (n < 1 || n > kLogoChunkBytes || kLogoDataHeaderBytes + n > length || owner >= kLogoPlayers) return false;
  // The chunk points into the message and is not copied, so it must be used before the message
  // buffer goes away.
  out = {owner, message + kLogoDataHeaderBytes, n};
  return true;
}

LogoCache::LogoCache(Link link) : link_(std::move(link)) {
  ActivePointer() = this;
}

LogoCache::~LogoCache() {
  // A newer cache may have taken the pointer already; an older one destroyed after that must leave
  // it in place.
  if (ActivePointer() == this) ActivePointer() = nullptr;
}

LogoCache* LogoCache::Active() { return ActivePointer(); }

bool LogoCache::LoadOwnLogo(std::string_view path) {
  std::string bytes;
  if (!ReadLogoFile(path, bytes)) return false;
  // Reached only after a good read: a failed one leaves the earlier own logo and its checksum as
  // they were. The checksum is worked out once here and OwnAnnounce sends it.
  own_.assign(bytes.begin(), bytes.end());
  ownChecksum_ = LogoChecksum(own_.data(), own_.size());
  return true;
}

bool LogoCache::LoadCachedLogo(int n, std::string_view path) {
  if (!Valid(n)) return false;
  std::string bytes;
  if (!ReadLogoFile(path, bytes)) return false;
  Received& r = received_[n];
  r.data.assign(bytes.begin(), bytes.end());
  r.expected = static_cast<int32_t>(r.data.size());
  // A count of -1 with data present means a complete logo, so NextChunk may send the whole buffer
  // at once.
  r.count = -1;
  return true;
}

bool LogoCache::CheckCacheFile(std::string_view name, int32_t size, uint8_t checksum) const {
  std::string bytes;
  if (!ReadLogoFile(CachedLogoPath(name), bytes)) return false;
  // The size is compared in 64 bits, so a negative size matches no file.
  return static_cast<int64_t>(bytes.size()) == size &&
         LogoChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == checksum;
}

bool LogoCache::WriteCacheFile(int n, const uint8_t* data, int32_t length, std::string* nameOut) {
  if (!Valid(n) || !link_.slotName || data == nullptr || length < 0) return false;
  const std::string name = link_.slotName(n);
  if (name.empty()) return false;
  if (!platform::CreateDirectories(kLogoCacheFolder)) return false;
  const std::string path = CachedLogoPath(name);
  platform::AtomicFileWriter out;
  // The commit comes last, after a complete write, and the path is handed out only once it has
  // succeeded.
  if (!out.Open(path) || !out.Write(data, static_cast<size_t>(length)) || !out.Commit()) return false;
  if (nameOut != nullptr) *nameOut = path;
  return true;
}

void LogoCache::PrepareReceive(int n, int32_t size) {
  if (!Valid(n)) return;
  Received& r = received_[n];
  // The buffer gets its full size at once. HandleRequest and ServeWaitingRequests take a buffer
  // that is not empty as a logo that is here or on its way, even while count is still 0.
  r.data.assign(static_cast<size_t>(std::clamp<int32_t>(size, 0, kLogoMaxBytes)), 0);
  r.expected = static_cast<int32_t>(r.data.size());
  r.count = 0;
  if (!link_.server) receivingFrom_ = n;
}

// False means either a refused chunk or a stored one with more to come. A logo of 2500 bytes
// arrives as 1000, 1000 and 500: count goes to 1000, then 2000, and the third chunk returns true
// and sets count to -1. A client ignores n and fills the logo it is receiving.
bool LogoCache::StoreChunk(const uint8_t* data, int length, int n) {
  const int target = link_.server ? n : receivingFrom_;
  if (!Valid(target) || data == nullptr || length <= 0) return false;
  Received& r = received_[target];
  // Nothing is copied past the announced size, nor into a logo that is not being received.
  if (r.count < 0 || r.data.empty() || length > r.expected - r.count) return false;
  std::copy(data, data + length, r.data.begin() + r.count);
  r.count += length;
  if (r.count < r.expected) return false;
  r.count = -1;
  if (!link_.server) {
    // Cleared before the next request, because PrepareReceive sets receivingFrom_ to the next
    // owner; the other way round that owner would be lost and his chunks refused.
    receivingFrom_ = -1;
    RequestNextQueued();
  }
  return true;
}

// Starts from byte 0 even when a transfer to n is running, which it replaces. As lastSend is set
// to now, the first chunk goes out only after the interval has passed, not in the same tick.
void LogoCache::StartSend(int n, int source) {
  if (!Valid(n)) return;
  Transfer& t = transfers_[n];
  t.active = true;
  t.source = source;
  t.sent = 0;
  t.lastSend = Now();
  t.interval = kLogoStartInterval;
  t.lastIncrease = 0;
  if (!link_.server) sendingTo_ = n;
}

void LogoCache::ServeWaitingRequests(int owner) {
  if (!Valid(owner)) return;
  const uint8_t waiting = waiting_[owner];
  // The mask is emptied before the check for data, so a call made before the owner's buffer is
  // filled or prepared drops the waiting requests.
  waiting_[owner] = 0;
  if (received_[owner].data.empty()) return;
  for (int p = 0; p < kLogoPlayers; ++p) {
    if ((waiting & (1u << p)) != 0 && p != owner) StartSend(p, owner);
  }
}

void LogoCache::EndTransfersFrom(int source) {
  for (int p = 0; p < kLogoPlayers; ++p) {
    if (transfers_[p].active && transfers_[p].source == source) FinishSend(p);
  }
}

void LogoCache::CancelReceive(int n) {
  if (!Valid(n)) return;
  if (link_.server) {
    // Transfers fed from this logo count their offset into its present buffer, so they must end
    // before another logo takes its place.
    EndTransfersFrom(n);
    received_[n].count = -1;
  } else {
    receivingFrom_ = -1;
  }
}

void LogoCache::FinishSend(int n) {
  if (!Valid(n)) return;
  Transfer& t = transfers_[n];
  t.active = false;
  t.lastSend = 0;
  t.source = -1;
  // The interval is left as it is; StartSend sets it back to the starting value for the next
  // transfer.
  t.sent = -1;
  sendingTo_ = -1;
}

void LogoCache::RemovePlayer(int n) {
  if (!Valid(n)) return;
  received_[n] = Received{};
  // Nobody waits for his logo, and he waits for none.
  waiting_[n] = 0;
  // For n = 2 the mask is 0xFB, which takes his bit out of every owner's set and leaves the other
  // bits alone.
  for (uint8_t& w : waiting_) w = static_cast<uint8_t>(w & ~(1u << n));
  FinishSend(n);
  checksums_[n] = 0;
  if (link_.server) {
    EndTransfersFrom(n);
  } else {
    // He leaves the queue before the next logo is asked for, or RequestNextQueued could pick the
    // player being removed.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), n), queue_.end());
    if (sendingTo_ == n) sendingTo_ = -1;
    if (receivingFrom_ == n) {
      // The next queued logo is asked for in its place.
      receivingFrom_ = -1;
      RequestNextQueued();
    }
  }
}

// Picks the source buffer, works out how many of its bytes may go out and moves t.sent past the
// chunk it hands back. The pointer leads into the logo's own buffer, so the caller must use it
// before that buffer changes.
bool LogoCache::NextChunk(int n, const uint8_t*& data, int& length) {
  Transfer& t = transfers_[n];
  const std::vector<uint8_t>* logo = nullptr;
  int32_t available = 0;
  bool stillReceiving = false;
  // A client has only its own logo to give, whatever the source says; the host also takes this
  // branch when its own logo was asked for.
  if (!link_.server || t.source == link_.ownSetup) {
    logo = &own_;
    available = static_cast<int32_t>(own_.size());
  } else if (Valid(t.source)) {
    const Received& r = received_[t.source];
    logo = &r.data;
    stillReceiving = r.count >= 0;
    // While the logo is still coming in, the buffer already has its full size, but only the first
    // count bytes are real.
    available = stillReceiving ? r.count : static_cast<int32_t>(r.data.size());
  }
  if (logo == nullptr || logo->empty()) {
    FinishSend(n);
    return false;
  }
  const int32_t total = static_cast<int32_t>(logo->size());
  // A transfer ends here, on the pass after its last chunk, so it still counts as active for a
  // while after all bytes have gone out.
  if (t.sent >= total) {
    FinishSend(n);
    return false;
  }
  // With 1500 bytes received and 1000 sent only 500 lie ahead, so nothing goes; at 2000 the second
  // chunk does. Once the logo is complete this check no longer applies and a shorter last chunk
  // can leave. Setting lastSend makes this player wait a full interval again and lets others go
  // first.
  if (stillReceiving && available - t.sent < kLogoChunkBytes) {
    t.lastSend = Now();  // waits until a whole chunk lies ahead
    return false;
  }
  length = std::min(available - t.sent, kLogoChunkBytes);
  if (length <= 0) return false;
  data = logo->data() + t.sent;
  t.sent += length;
  return true;
}

void LogoCache::SendPass() {
  const uint32_t now = Now();
  int chosen = -1;
  uint32_t longest = 0;
  for (int p = 0; p < kLogoPlayers; ++p) {
    const Transfer& t = transfers_[p];
    if (!t.active) continue;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 is 10 ms.
    const uint32_t waited = now - t.lastSend;
    // On equal waits the lower setup number wins, since a later one must have waited strictly
    // longer.
    if (waited > t.interval && (chosen == -1 || waited > longest)) {
      chosen = p;
      longest = waited;
    }
  }
  if (chosen != -1 && (link_.server || chosen == sendingTo_)) {
    const uint8_t* data = nullptr;
    int length = 0;
    if (NextChunk(chosen, data, length)) {
      const int owner = link_.server ? transfers_[chosen].source : link_.ownSetup;
      const std::vector<uint8_t> message = EncodeLogoData(owner, data, length);
      // A failed send still counts as sent: the transport keeps it and sends it again.
      if (link_.send && link_.send(message.data(), static_cast<int>(message.size()), chosen) > 0) {
        transfers_[chosen].lastSend = now;
      }
    }
  }
  for (Transfer& t : transfers_) {
    // An interval stays put for a second after it last grew, then loses 20 ms a pass: 1200 reaches
    // 0 after 60 passes. The test against 20 keeps the unsigned value from wrapping below 0.
    if (now - t.lastIncrease > 1000) t.interval = t.interval >= 20 ? t.interval - 20 : 0;
  }
}

void LogoCache::OnDatagramResent(int destinationNetId) {
  const int n = SetupOfNetId(destinationNetId);
  if (n < 0) return;
  Transfer& t = transfers_[n];
  const uint32_t now = Now();
  // Several resends within one second count as a single sign of a slow link. The time stored here
  // also holds off the decay in SendPass.
  if (now - t.lastIncrease > 1000) {
    t.interval += 1000;
    t.lastIncrease = now;
  }
}

bool LogoCache::TransfersRunning() const {
  for (int p = 0; p < kLogoPlayers; ++p) {
    // A request kept in waiting_ counts as running too, although no byte of that logo has moved
    // yet.
    if (transfers_[p].active || received_[p].count >= 0 || waiting_[p] != 0) return true;
  }
  return receivingFrom_ != -1 || !queue_.empty();
}

void LogoCache::RequestNextQueued() {
  if (queue_.empty()) return;
  const int next = queue_.front();
  queue_.erase(queue_.begin());
  // HandleAnnounce stored the announced size in expected when it queued this owner; no other
  // record of it is kept.
  Request(next, received_[next].expected);
}

void LogoCache::Request(int owner, int32_t size) {
  const auto message = EncodeLogoRequest(owner);
  // The host asks the owner; a client asks the host.
  const int destination = link_.server ? owner : 0;
  if (link_.send) link_.send(message.data(), static_cast<int>(message.size()), destination);
  PrepareReceive(owner, size);
}

LogoCache::AnnounceResult LogoCache::HandleAnnounce(const uint8_t* message, int length, int sender) {
  LogoAnnounce a;
  if (!DecodeLogoAnnounce(message, length, a)) return AnnounceResult::kRefused;
  // A player announces his own logo; only the host speaks for others.
  if (a.owner != sender && sender != 0) return AnnounceResult::kRefused;
  if (a.owner == link_.ownSetup) return AnnounceResult::kRefused;
  checksums_[a.owner] = a.checksum;
  PlayerHasCustomLogo()[a.owner] = 1;
  const std::string name = link_.slotName ? link_.slotName(a.owner) : std::string();
  if (!name.empty() && CheckCacheFile(name, a.size, a.checksum)) {
    if (link_.server) {
      // Ends the transfers of the old logo before LoadCachedLogo replaces its bytes; otherwise a
      // player could get the start of one logo and the rest of another.
      CancelReceive(a.owner);
      LoadCachedLogo(a.owner, CachedLogoPath(name));
      ServeWaitingRequests(a.owner);
    } else if (receivingFrom_ == a.owner) {
      receivingFrom_ = -1;
    }
    return AnnounceResult::kCached;
  }
  if (link_.server) {
    CancelReceive(a.owner);
    Request(a.owner, a.size);
    // Must follow Request, which gives the buffer its size; before it, the waiting requests could
    // be dropped for want of data. The transfers start with nothing received yet, and NextChunk
    // holds them until a whole chunk is there.
    ServeWaitingRequests(a.owner);
    return AnnounceResult::kRequested;
  }
  if (receivingFrom_ == -1 || receivingFrom_ == a.owner) {
    // A new announcement of the logo being received starts that logo over.
    CancelReceive(a.owner);
    // Without this an owner who was already queued would be asked for the same logo again later.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), a.owner), queue_.end());
    Request(a.owner, a.size);
    return AnnounceResult::kRequested;
  }
  // Kept for RequestNextQueued. A repeated announcement from a queued owner updates the size, and
  // he keeps his place in the queue.
  received_[a.owner].expected = a.size;
  if (std::find(queue_.begin(), queue_.end(), a.owner) == queue_.end() &&
      queue_.size() < static_cast<size_t>(kLogoPlayers)) {
    queue_.push_back(a.owner);
  }
  return AnnounceResult::kQueued;
}

bool LogoCache::HandleRequest(const uint8_t* message, int length, int sender) {
  int wanted = -1;
  if (!DecodeLogoRequest(message, length, wanted) || !Valid(sender) || sender == link_.ownSetup) return false;
  if (link_.server) {
    // The host sends its own logo or one it holds (or is still receiving).
    if (wanted == link_.ownSetup) {
      if (own_.empty()) return false;
    } else if (received_[wanted].data.empty()) {
      // The owner's announcement has not been handled here yet (it reached the asker first): the
      // request waits for it, and the logo goes out once the announcement is handled. This goes
      // beyond the exchange as specified, where such a request is lost, and beyond the cancel of
      // a logo's transfers on a new announcement, which would end it too.
      waiting_[wanted] = static_cast<uint8_t>(waiting_[wanted] | (1u << sender));
      return true;
    }
  } else if (sender != 0 || wanted != link_.ownSetup || own_.empty()) {
    // A client gives only its own logo, and only to the host.
    return false;
  }
  // A repeated request starts the logo over from its first byte.
  StartSend(sender, wanted);
  return true;
}

int LogoCache::HandleData(const uint8_t* message, int length, int sender) {
  LogoChunk chunk;
  if (!DecodeLogoData(message, length, chunk)) return -1;
  // Chunks come only from whom the logo was asked: the owner for the host, the host for a client.
  if (link_.server) {
    // A count below 0 means the host is not receiving this logo, so chunks it did not ask for, or
    // that come after the last one, are turned away.
    if (sender != chunk.owner || received_[chunk.owner].count < 0) return -1;
  } else if (sender != 0 || chunk.owner != receivingFrom_) {
    return -1;
  }
  if (!StoreChunk(chunk.data, chunk.length, chunk.owner)) return -1;
  // On a client StoreChunk may already have asked for the next queued logo, so the finished one is
  // looked up by the chunk's owner and not by receivingFrom_.
  const Received& r = received_[chunk.owner];
  if (!WriteCacheFile(chunk.owner, r.data.data(), static_cast<int32_t>(r.data.size()), nullptr)) {
    // A failed write is only logged: the logo is complete in memory and its owner is still
    // returned.
    LogNet("\nLogo of player %d could not be written to the cache", chunk.owner);
  }
  return chunk.owner;
}

bool LogoCache::OwnAnnounce(std::array<uint8_t, kLogoAnnounceBytes>& out) const {
  if (own_.empty()) return false;
  // The setup number is read at the time of the call, so a client must have had SetOwnSetup called
  // before it announces.
  out = EncodeLogoAnnounce({link_.ownSetup, static_cast<int32_t>(own_.size()), ownChecksum_});
  return true;
}

}  // namespace kvz
