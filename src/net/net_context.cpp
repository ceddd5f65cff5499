// The shared state of one computer's network code: see net_context.h.
#include "net/net_context.h"

#include <algorithm>
#include <iterator>

#include "base/log_manager.h"
#include "platform/sys.h"

namespace kvz {

NetContext::NetContext(platform::net::SocketFactory& sockets, std::function<uint32_t()> clock)
    : sockets_(&sockets), clock_(std::move(clock)) {
  // What the socket layer refuses goes to the network log with everything else.
  platform::net::SetLogSink([](const char* text) { LogNet("%s", text); });
}

uint32_t NetContext::Now() const { return clock_ ? clock_() : platform::GetTickCount(); }

void NetContext::Wait(uint32_t ms) const {
  if (wait) {
    wait(ms);
  } else {
    platform::SleepMs(ms);
  }
}

void NetContext::ReportPlayerName(const std::string& name, int id, const std::string& address, bool remove) const {
  if (playerName) playerName({name, id, address, remove});
}

void NetContext::ReportStatus(int code, int player) const {
  if (status) status(code, player);
}

void NetContext::ReportPlayerLost(int netId, int flag) const {
  if (playerLost) playerLost(netId, flag);
}

void NetContext::ClearGameToNet() {
  for (GameToNetSlot& slot : gameToNet) slot = GameToNetSlot{};
  ForgetDeparted();
}

void NetContext::ForgetDeparted() { std::fill(std::begin(departedPlayer), std::end(departedPlayer), -1); }

bool NetContext::GameToNetEmpty() const {
  for (const GameToNetSlot& slot : gameToNet) {
    if (slot.netId != -1) return false;
  }
  return true;
}

int NetContext::SlotOfNetId(int netId) const {
  if (netId < 0) return -1;
  for (int i = 0; i < 8; ++i) {
    if (gameToNet[i].netId == netId) return i;
  }
  return -1;
}

bool NetContext::DropLogAllowed(uint64_t sender) {
  const uint32_t now = Now();
  // A flood from ever new senders writes a bounded log too: at most so many lines a second in
  // all.
  if (!dropLinesCounted_ || now - dropLinesSince_ >= 1000) {
    dropLinesCounted_ = true;
    dropLinesSince_ = now;
    dropLines_ = 0;
  }
  if (dropLines_ >= kMaxDropLinesPerSecond) return false;
  for (DropLog& d : drops_) {
    if (d.sender != sender) continue;
    if (now - d.time < 1000) return false;
    d.time = now;
    ++dropLines_;
    return true;
  }
  // The list stays small: the oldest entries make room.
  if (drops_.size() >= 64) drops_.erase(drops_.begin());
  drops_.push_back({sender, now});
  ++dropLines_;
  return true;
}

void NetContext::LogDropped(uint32_t sender, const char* what, const char* reason) {
  if (!DropLogAllowed(sender)) return;
  LogNet("\nNet: Dropped %s from %s: %s", what, platform::net::FormatDottedQuad(sender).c_str(), reason);
}

}  // namespace kvz
