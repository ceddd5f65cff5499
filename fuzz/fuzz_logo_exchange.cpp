// Fuzz target of the logo exchange: sequences of logo messages (111-113, well formed or not, from
// any sender) into the logo cache of a host and of a client, with a send pass after each. No
// buffer is ever written past its announced size, no logo exceeds the largest size taken, and
// every chunk sent lies inside the logo it comes from.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/logo_cache.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckState(const kvz::LogoCache& cache) {
  for (int n = 0; n < kvz::kLogoPlayers; ++n) {
    const int32_t count = cache.ReceivedCount(n);
    Check(count >= -1 && count <= static_cast<int32_t>(cache.ReceivedLogo(n).size()));
    Check(cache.ReceivedLogo(n).size() <= static_cast<size_t>(kvz::kLogoMaxBytes));
  }
  Check(cache.RequestQueue().size() <= static_cast<size_t>(kvz::kLogoPlayers));
}

}  // namespace

// Input: records of {computer (bit 0: the client), sender, length, length bytes of message}.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  uint32_t clock = 1000;
  std::vector<std::vector<uint8_t>> sent;
  auto makeLink = [&](bool server, int own) {
    LogoCache::Link link;
    link.server = server;
    link.ownSetup = own;
    link.now = [&clock] { return clock; };
    link.send = [&sent](const uint8_t* m, int length, int to) {
      Check(m != nullptr && length > 0 && to >= 0 && to < kLogoPlayers);
      LogoChunk chunk;
      if (m[0] == kLogoDataType) Check(DecodeLogoData(m, length, chunk));
      sent.emplace_back(m, m + length);
      return length;
    };
    // No names: nothing is looked up in or written to a cache folder.
    link.slotName = [](int) { return std::string(); };
    return link;
  };
  LogoCache host(makeLink(true, 0));
  LogoCache client(makeLink(false, 2));
  size_t at = 0;
  while (at + 4 <= size) {
    LogoCache& target = (data[at] & 1) ? client : host;
    const int sender = data[at + 1] % 9;  // 8: a setup number no player has
    const size_t length = data[at + 2] | (size_t{data[at + 3]} << 8);
    at += 4;
    const size_t take = length < size - at ? length : size - at;
    const uint8_t* message = data + at;
    at += take;
    const int n = static_cast<int>(take);
    if (n > 0) {
      switch (message[0]) {
        case kLogoAnnounceType: target.HandleAnnounce(message, n, sender); break;
        case kLogoRequestType: target.HandleRequest(message, n, sender); break;
        case kLogoDataType: {
          const int owner = target.HandleData(message, n, sender);
          Check(owner >= -1 && owner < kLogoPlayers);
          break;
        }
        default: break;
      }
    }
    clock += 37;
    host.SendPass();
    client.SendPass();
    CheckState(host);
    CheckState(client);
    if (sent.size() > 4096) sent.clear();
  }
  return 0;
}
