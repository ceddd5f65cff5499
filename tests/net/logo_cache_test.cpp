// The logo exchange between a host and two clients: announcements, requests, chunks at most one
// per frame, the host passing a logo on while still receiving it, the cache files, and every
// message that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/logo_cache.h"
#include "net/multiplayer_services.h"
#include "net/player_files.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

const char* const kNames[3] = {"Host", "Ann", "Bob"};

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 997 + seed) & 0xff);
  return bytes;
}

struct Sent {
  int from;
  int to;
  std::vector<uint8_t> message;
};

// Three computers, each with its own game folder (its own cache), joined by a message queue.
class LogoExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerHasCustomLogo().fill(0);
    for (int i = 0; i < 3; ++i) {
      LogoCache::Link link;
      link.server = i == 0;
      link.ownSetup = i;
      link.send = [this, i](const uint8_t* m, int length, int to) {
        wire_.push_back({i, to, std::vector<uint8_t>(m, m + length)});
        return length;
      };
      link.now = [this] { return now_; };
      link.slotName = [](int n) { return n >= 0 && n < 3 ? std::string(kNames[n]) : std::string(); };
      caches_[i] = std::make_unique<LogoCache>(link);
    }
  }
  void TearDown() override { PlayerHasCustomLogo().fill(0); }

  // Runs `f` inside computer i's game folder.
  template <typename F>
  auto On(int i, F f) {
    test::ScopedChdir cd(dirs_[i].path());
    return f(*caches_[i]);
  }
  void GiveOwnLogo(int i, const std::string& bytes) {
    dirs_[i].Write("data\\logos\\mine.tga", bytes);
    ASSERT_TRUE(On(i, [](LogoCache& c) { return c.LoadOwnLogo("data\\logos\\mine.tga"); }));
  }
  // Computer i announces its logo to every other computer.
  void Announce(int i) {
    std::array<uint8_t, kLogoAnnounceBytes> m{};
    ASSERT_TRUE(caches_[i]->OwnAnnounce(m));
    for (int to = 0; to < 3; ++to) {
      if (to != i) wire_.push_back({i, to, std::vector<uint8_t>(m.begin(), m.end())});
    }
  }
  // Hands every queued message to its receiver; counts the logo chunks.
  void Deliver() {
    while (!wire_.empty()) {
      Sent s = wire_.front();
      wire_.pop_front();
      const uint8_t* m = s.message.data();
      const int length = static_cast<int>(s.message.size());
      On(s.to, [&](LogoCache& c) {
        switch (m[0]) {
          case kLogoAnnounceType: c.HandleAnnounce(m, length, s.from); break;
          case kLogoRequestType: c.HandleRequest(m, length, s.from); break;
          case kLogoDataType:
            ++chunks_[s.from][s.to];
            if (c.HandleData(m, length, s.from) >= 0) completed_.push_back({s.to, m[4]});
            break;
        }
        return 0;
      });
    }
  }
  // One frame: time goes on, every computer runs its send pass, messages arrive.
  void Frame(uint32_t ms = 250) {
    now_ += ms;
    for (int i = 0; i < 3; ++i) On(i, [](LogoCache& c) { c.SendPass(); return 0; });
    Deliver();
  }
  std::string CacheOf(int i, int owner) {
    const std::string path = CachedLogoPath(kNames[owner]);
    return dirs_[i].Exists(path) ? dirs_[i].Read(path) : std::string();
  }

  test::TempDir dirs_[3];
  std::unique_ptr<LogoCache> caches_[3];
  std::deque<Sent> wire_;
  uint32_t now_ = 5000;
  int chunks_[3][3] = {};
  std::vector<std::pair<int, int>> completed_;  // receiver, owner
};

TEST(LogoMessages, EncodeDecodeAndRefusals) {
  LogoAnnounce a;
  auto announce = EncodeLogoAnnounce({3, 2500, 0x5a});
  ASSERT_TRUE(DecodeLogoAnnounce(announce.data(), kLogoAnnounceBytes, a));
  EXPECT_EQ(a.owner, 3);
  EXPECT_EQ(a.size, 2500);
  EXPECT_EQ(a.checksum, 0x5a);
  EXPECT_EQ(announce[4], 0xc4);  // 2500 little-endian
  EXPECT_EQ(announce[5], 0x09);
  struct BadAnnounce {
    int owner;
    int32_t size;
  };
  for (const BadAnnounce& bad : {BadAnnounce{0, 0}, BadAnnounce{0, -5}, BadAnnounce{0, kLogoMaxBytes + 1},
                                 BadAnnounce{8, 100}}) {
    auto m = EncodeLogoAnnounce({bad.owner, bad.size, 0});
    EXPECT_FALSE(DecodeLogoAnnounce(m.data(), kLogoAnnounceBytes, a)) << bad.owner << " " << bad.size;
  }
  EXPECT_FALSE(DecodeLogoAnnounce(announce.data(), kLogoAnnounceBytes - 1, a));

  int wanted = -1;
  auto request = EncodeLogoRequest(5);
  ASSERT_TRUE(DecodeLogoRequest(request.data(), kLogoRequestBytes, wanted));
  EXPECT_EQ(wanted, 5);
  request = EncodeLogoRequest(8);
  EXPECT_FALSE(DecodeLogoRequest(request.data(), kLogoRequestBytes, wanted));

  const std::string bytes = Pattern(1000, 1);
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  std::vector<uint8_t> data = EncodeLogoData(2, raw, 1000);
  ASSERT_EQ(data.size(), 1006u);
  LogoChunk chunk;
  ASSERT_TRUE(DecodeLogoData(data.data(), static_cast<int>(data.size()), chunk));
  EXPECT_EQ(chunk.owner, 2);
  EXPECT_EQ(chunk.length, 1000);
  EXPECT_EQ(0, std::memcmp(chunk.data, raw, 1000));
  // A length reaching past the message, a length of 0 and one above 1000.
  EXPECT_FALSE(DecodeLogoData(data.data(), 1005, chunk));
  data[2] = 0;
  data[3] = 0;
  EXPECT_FALSE(DecodeLogoData(data.data(), static_cast<int>(data.size()), chunk));
  data[2] = 0xe9;  // 1001
  data[3] = 0x03;
  std::vector<uint8_t> longer(1007, 0);
  std::copy(data.begin(), data.end(), longer.begin());
  EXPECT_FALSE(DecodeLogoData(longer.data(), static_cast<int>(longer.size()), chunk));
}

TEST_F(LogoExchange, TheHostsLogoGoesInChunksOnePerFrameAndTheTransferEndsOnTheNextPass) {
  for (const size_t size : {size_t{3000}, size_t{2500}}) {
    SCOPED_TRACE(size);
    const std::string logo = Pattern(size, static_cast<unsigned>(size));
    GiveOwnLogo(0, logo);
    Announce(0);
    Deliver();
    // Both clients asked the host; the host sends to each.
    ASSERT_TRUE(caches_[0]->Sending(1));
    ASSERT_TRUE(caches_[0]->Sending(2));
    const int expectedChunks = static_cast<int>((size + 999) / 1000);
    std::memset(chunks_, 0, sizeof chunks_);
    int frames = 0;
    while ((caches_[0]->Sending(1) || caches_[0]->Sending(2)) && frames < 50) {
      const int before = chunks_[0][1] + chunks_[0][2];
      Frame();
      ++frames;
      EXPECT_LE(chunks_[0][1] + chunks_[0][2] - before, 1) << "at most one chunk per frame";
    }
    EXPECT_EQ(chunks_[0][1], expectedChunks);
    EXPECT_EQ(chunks_[0][2], expectedChunks);
    // Two transfers of k chunks take 2k frames, and each ends on the pass after its last chunk.
    EXPECT_EQ(frames, 2 * expectedChunks + 2);
    EXPECT_EQ(CacheOf(1, 0), logo);
    EXPECT_EQ(CacheOf(2, 0), logo);
    EXPECT_EQ(PlayerHasCustomLogo()[0], 1);
  }
}

TEST_F(LogoExchange, TheHostPassesAClientsLogoOnWhileReceivingItAChunkBehind) {
  const std::string logo = Pattern(5500, 7);
  GiveOwnLogo(1, logo);
  Announce(1);
  Deliver();
  // The host asked Ann; Bob asked the host, which sends what it has so far.
  ASSERT_EQ(caches_[1]->SendingTo(), 0);
  ASSERT_TRUE(caches_[0]->Sending(2));
  EXPECT_EQ(caches_[0]->SendSource(2), 1);
  int frames = 0;
  bool forwardedWhileReceiving = false;
  while ((caches_[1]->SendingTo() != -1 || caches_[0]->Sending(2)) && frames < 60) {
    Frame();
    ++frames;
    const int32_t received = caches_[0]->ReceivedCount(1);
    if (received >= 0) {
      // Never a byte that has not arrived.
      EXPECT_LE(caches_[0]->SentCount(2), received);
      if (chunks_[0][2] > 0) forwardedWhileReceiving = true;
    }
  }
  EXPECT_TRUE(forwardedWhileReceiving);
  EXPECT_GT(chunks_[0][2], 0);
  EXPECT_EQ(CacheOf(0, 1), logo);
  EXPECT_EQ(CacheOf(2, 1), logo);
}

TEST_F(LogoExchange, ACachedLogoIsUsedOnlyWithTheRightSizeAndChecksum) {
  const std::string logo = Pattern(2000, 3);
  GiveOwnLogo(1, logo);
  std::array<uint8_t, kLogoAnnounceBytes> m{};
  ASSERT_TRUE(caches_[1]->OwnAnnounce(m));
  // Bob's cache holds Ann's logo already; the host's a file of the same size with other bytes.
  dirs_[2].Write(CachedLogoPath("Ann"), logo);
  std::string changed = logo;
  changed[10] ^= 0x40;
  dirs_[0].Write(CachedLogoPath("Ann"), changed);
  EXPECT_EQ(On(2, [&](LogoCache& c) { return c.HandleAnnounce(m.data(), kLogoAnnounceBytes, 1); }),
            LogoCache::AnnounceResult::kCached);
  EXPECT_EQ(On(0, [&](LogoCache& c) { return c.HandleAnnounce(m.data(), kLogoAnnounceBytes, 1); }),
            LogoCache::AnnounceResult::kRequested);
  EXPECT_EQ(caches_[2]->AnnouncedChecksum(1), caches_[1]->OwnChecksum());
  Deliver();
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(CacheOf(0, 1), logo);
}

TEST_F(LogoExchange, ACacheFileAboveTheLogoLimitIsRefusedWhateverItsSizeIsSaidToBe) {
  struct Case {
    size_t size;
    bool taken;
  };
  const Case kCases[] = {{1, true}, {kLogoMaxBytes, true}, {kLogoMaxBytes + 1, false}, {4 * kLogoMaxBytes, false}};
  for (const Case& c : kCases) {
    const std::string file = Pattern(c.size, 5);
    dirs_[0].Write(CachedLogoPath("Ann"), file);
    const uint8_t checksum = LogoChecksum(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    const int32_t size = static_cast<int32_t>(c.size);
    EXPECT_EQ(On(0, [&](LogoCache& cache) { return cache.CheckCacheFile("Ann", size, checksum); }), c.taken) << c.size;
    EXPECT_EQ(On(0, [&](LogoCache& cache) { return cache.LoadCachedLogo(1, CachedLogoPath("Ann")); }), c.taken)
        << c.size;
    dirs_[1].Write("data\\logos\\mine.tga", file);
    EXPECT_EQ(On(1, [](LogoCache& cache) { return cache.LoadOwnLogo("data\\logos\\mine.tga"); }), c.taken) << c.size;
  }
  // An empty cache file is no logo.
  dirs_[0].Write(CachedLogoPath("Ann"), "");
  EXPECT_FALSE(On(0, [](LogoCache& cache) { return cache.LoadCachedLogo(1, CachedLogoPath("Ann")); }));
}

TEST_F(LogoExchange, AClientAnnouncedTwoLogosReceivesThemOneAfterTheOther) {
  const std::string hostLogo = Pattern(2200, 11);
  const std::string annLogo = Pattern(1800, 12);
  GiveOwnLogo(0, hostLogo);
  GiveOwnLogo(1, annLogo);
  Announce(0);
  Announce(1);
  Deliver();
  // Bob asked for the host's logo and queued Ann's.
  EXPECT_EQ(caches_[2]->ReceivingFrom(), 0);
  EXPECT_EQ(caches_[2]->RequestQueue(), std::vector<int>{1});
  for (int i = 0; i < 40 && (caches_[0]->TransfersRunning() || caches_[2]->TransfersRunning()); ++i) Frame();
  EXPECT_EQ(CacheOf(2, 0), hostLogo);
  EXPECT_EQ(CacheOf(2, 1), annLogo);
  std::vector<int> bobGot;
  for (const auto& [receiver, owner] : completed_) {
    if (receiver == 2) bobGot.push_back(owner);
  }
  EXPECT_EQ(bobGot, (std::vector<int>{0, 1}));
}

// Bob's request for Ann's logo reaches the host before Ann's announcement does (two players who
// chose their logos at once): the host keeps it, and Bob's transfer starts once the host handled
// the announcement; the same when the host takes Ann's logo from its cache.
class EarlyRequest : public LogoExchange, public ::testing::WithParamInterface<bool> {};

TEST_P(EarlyRequest, ARequestBeforeTheOwnersAnnouncementWaitsForIt) {
  const bool cached = GetParam();
  const std::string logo = Pattern(2500, 4);
  GiveOwnLogo(1, logo);
  if (cached) dirs_[0].Write(CachedLogoPath(kNames[1]), logo);
  Announce(1);
  // The announcement to the host is late: Bob's request comes first.
  std::deque<Sent> late;
  for (auto it = wire_.begin(); it != wire_.end();) {
    if (it->to == 0) {
      late.push_back(*it);
      it = wire_.erase(it);
    } else {
      ++it;
    }
  }
  Deliver();
  EXPECT_FALSE(caches_[0]->Sending(2));
  EXPECT_TRUE(caches_[0]->TransfersRunning());
  for (const Sent& s : late) wire_.push_back(s);
  Deliver();
  EXPECT_TRUE(caches_[0]->Sending(2));
  for (int frames = 0; frames < 60 && std::any_of(std::begin(caches_), std::end(caches_),
                                                   [](const auto& c) { return c->TransfersRunning(); });
       ++frames) {
    Frame();
  }
  for (const auto& c : caches_) EXPECT_FALSE(c->TransfersRunning());
  EXPECT_EQ(CacheOf(2, 1), logo);
}

INSTANTIATE_TEST_SUITE_P(FetchedOrCached, EarlyRequest, ::testing::Bool());

TEST_F(LogoExchange, MessagesFromTheWrongSenderOrBeyondTheSizeAreRefused) {
  const std::string logo = Pattern(1500, 5);
  GiveOwnLogo(1, logo);
  std::array<uint8_t, kLogoAnnounceBytes> m{};
  ASSERT_TRUE(caches_[1]->OwnAnnounce(m));
  // Bob may not announce Ann's logo; the host may.
  EXPECT_EQ(caches_[0]->HandleAnnounce(m.data(), kLogoAnnounceBytes, 2), LogoCache::AnnounceResult::kRefused);
  EXPECT_EQ(On(2, [&](LogoCache& c) { return c.HandleAnnounce(m.data(), kLogoAnnounceBytes, 0); }),
            LogoCache::AnnounceResult::kRequested);
  On(0, [&](LogoCache& c) { return c.HandleAnnounce(m.data(), kLogoAnnounceBytes, 1); });
  wire_.clear();
  const auto* raw = reinterpret_cast<const uint8_t*>(logo.data());
  // The host receives Ann's logo: a chunk from Bob, one naming another owner, one past the size.
  std::vector<uint8_t> fromBob = EncodeLogoData(1, raw, 1000);
  EXPECT_EQ(caches_[0]->HandleData(fromBob.data(), static_cast<int>(fromBob.size()), 2), -1);
  std::vector<uint8_t> otherOwner = EncodeLogoData(2, raw, 1000);
  EXPECT_EQ(caches_[0]->HandleData(otherOwner.data(), static_cast<int>(otherOwner.size()), 2), -1);
  std::vector<uint8_t> first = EncodeLogoData(1, raw, 1000);
  EXPECT_EQ(caches_[0]->HandleData(first.data(), static_cast<int>(first.size()), 1), -1);
  EXPECT_EQ(caches_[0]->ReceivedCount(1), 1000);
  const std::string more = Pattern(1000, 9);
  // 500 bytes are left: a whole chunk of 1000 goes past the size.
  std::vector<uint8_t> tooLong = EncodeLogoData(1, reinterpret_cast<const uint8_t*>(more.data()), 1000);
  EXPECT_EQ(caches_[0]->HandleData(tooLong.data(), static_cast<int>(tooLong.size()), 1), -1);
  EXPECT_EQ(caches_[0]->ReceivedCount(1), 1000);
  // A client takes chunks only from the host; Ann's own chunk to Bob is dropped.
  std::vector<uint8_t> direct = EncodeLogoData(1, raw, 1000);
  EXPECT_EQ(On(2, [&](LogoCache& c) { return c.HandleData(direct.data(), static_cast<int>(direct.size()), 1); }), -1);
  // A client gives its logo only to the host, and only its own.
  auto request = EncodeLogoRequest(1);
  EXPECT_FALSE(caches_[1]->HandleRequest(request.data(), kLogoRequestBytes, 2));
  request = EncodeLogoRequest(2);
  EXPECT_FALSE(caches_[1]->HandleRequest(request.data(), kLogoRequestBytes, 0));
}

TEST_F(LogoExchange, AResentDatagramSlowsItsDestinationAndIntervalsDecay) {
  LogoCache& host = *caches_[0];
  host.StartSend(2, 0);
  EXPECT_EQ(host.SendInterval(2), kLogoStartInterval);
  // Net id 1 is setup number 2; the second resend within a second changes nothing.
  host.OnDatagramResent(1);
  EXPECT_EQ(host.SendInterval(2), kLogoStartInterval + 1000);
  now_ += 500;
  host.OnDatagramResent(1);
  EXPECT_EQ(host.SendInterval(2), kLogoStartInterval + 1000);
  // The server's net id 7 is setup number 0 (a client's destination).
  caches_[1]->OnDatagramResent(7);
  EXPECT_EQ(caches_[1]->SendInterval(0), kLogoStartInterval + 1000);
  // Within a second of the increase nothing decays; then 20 ms per pass, never below 0.
  host.SendPass();
  EXPECT_EQ(host.SendInterval(2), kLogoStartInterval + 1000);
  now_ += 600;
  host.SendPass();
  EXPECT_EQ(host.SendInterval(2), kLogoStartInterval + 980);
  for (int i = 0; i < 100; ++i) host.SendPass();
  EXPECT_EQ(host.SendInterval(2), 0u);
}

TEST_F(LogoExchange, APlayerNamedWithAPathWritesInsideTheCacheFolder) {
  LogoCache::Link link;
  link.slotName = [](int) { return std::string("..\\..\\x"); };
  LogoCache cache(link);
  const std::string logo = Pattern(300, 2);
  std::string written;
  test::ScopedChdir cd(dirs_[0].path());
  ASSERT_TRUE(cache.WriteCacheFile(1, reinterpret_cast<const uint8_t*>(logo.data()), 300, &written));
  EXPECT_EQ(written, std::string(kLogoCacheFolder) + "\\______x_Kvz.tga");
  EXPECT_EQ(dirs_[0].Read(written), logo);
}

}  // namespace
}  // namespace kvz
