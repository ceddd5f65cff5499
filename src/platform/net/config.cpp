// The network layer's configuration: see config.h.
#include "platform/net/config.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/net/socket.h"

namespace kvz::platform::net {
namespace {

constexpr uint16_t kDiscoveryPort = 6002;

bool ParseUnsigned(std::string_view text, uint32_t& out) {
  // Nine digits reach 999999999, which fits in 32 bits; ten could overflow.
  if (text.empty() || text.size() > 9) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  out = value;
  return true;
}

// A probability: a plain decimal number 0..1.
bool ParseProbability(std::string_view text, double& out) {
  if (text.empty() || text.size() > 20) return false;
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // `end` must be at the end of the text, so "0.5x", where strtod stops early, is refused.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0.0 || value > 1.0) return false;
  // strtod by itself also takes "+0.5", "1e-3", "0x1" and leading blanks, all of which can pass
  // the range check above.
  for (char c : copy) {
    if ((c < '0' || c > '9') && c != '.') return false;  // no signs, exponents or words
  }
  out = value;
  return true;
}

}  // namespace

// Items are parsed into a local spec, so `out` changes only when the whole text is good. Keys not
// given keep the defaults of FaultSpec, and a repeated key takes its last value. Empty text gives
// the default spec.
bool ParseFaultSpec(std::string_view text, FaultSpec& out, std::string& error) {
  FaultSpec spec;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      error = "no '=' in \"" + std::string(item) + "\"";
      return false;
    }
    const std::string_view key = item.substr(0, equals);
    const std::string_view value = item.substr(equals + 1);
    bool ok = false;
    if (key == "seed") {
      ok = ParseUnsigned(value, spec.seed);
    } else if (key == "loss") {
      ok = ParseProbability(value, spec.loss);
    } else if (key == "dup") {
      ok = ParseProbability(value, spec.duplicate);
    } else if (key == "reorder") {
      ok = ParseProbability(value, spec.reorder);
    } else if (key == "delay") {
      const size_t dash = value.find('-');
      ok = ParseUnsigned(value.substr(0, dash), spec.delayMin);
      // Without a dash this makes the delay fixed: "20" gives 20 to 20, while "0-150" has its
      // upper end replaced on the next line. "150-0" fails the order check below.
      spec.delayMax = spec.delayMin;
      if (ok && dash != std::string_view::npos) ok = ParseUnsigned(value.substr(dash + 1), spec.delayMax);
      ok = ok && spec.delayMin <= spec.delayMax && spec.delayMax <= 60000;
    } else if (key == "losslimit") {
      ok = ParseUnsigned(value, spec.lossLimit) && spec.lossLimit <= 255;
    } else {
      error = "unknown key \"" + std::string(key) + "\"";
      return false;
    }
    if (!ok) {
      error = "bad value in \"" + std::string(item) + "\"";
      return false;
    }
  }
  out = spec;
  return true;
}

// Empty text gives an empty list and true. One bad entry refuses the whole list and leaves `out`
// as it was.
bool ParseDiscoveryList(std::string_view text, std::vector<SocketAddress>& out) {
  std::vector<SocketAddress> list;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    SocketAddress address;
    if (!ParseSocketAddress(text.substr(0, comma), kDiscoveryPort, address)) return false;
    list.push_back(address);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  out = std::move(list);
  return true;
}

NetConfig ConfigFromEnvironment(std::vector<std::string>& errors) {
  NetConfig config;
  auto read = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so it leaves the default without an error.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  // The parsers write their result only on success, so a bad value leaves the default in `config`
  // and the remaining variables are still read.
  if (auto bind = read("KVZ_NET_BIND"); bind && !ParseDottedQuad(*bind, config.bindAddress)) {
    errors.push_back("KVZ_NET_BIND is not an address: " + *bind);
  }
  if (auto list = read("KVZ_NET_DISCOVERY"); list && !ParseDiscoveryList(*list, config.discovery)) {
    errors.push_back("KVZ_NET_DISCOVERY is not a list of addresses: " + *list);
  }
  if (auto own = read("KVZ_NET_ADDRESS"); own && !ParseDottedQuad(*own, config.ownAddress)) {
    errors.push_back("KVZ_NET_ADDRESS is not an address: " + *own);
  }
  if (auto faults = read("KVZ_NET_FAULTS")) {
    std::string error;
    if (!ParseFaultSpec(*faults, config.faults, error)) errors.push_back("KVZ_NET_FAULTS: " + error);
  }
  return config;
}

namespace {

std::optional<NetConfig>& Stored() {
  // Constructed on the first call, so it can be used during static initialization too. Empty means
  // that no configuration has been read or set yet.
  static std::optional<NetConfig> config;
  return config;
}

}  // namespace

const NetConfig& ProcessNetConfig() {
  // The environment is read, and its errors logged, at most until the first configuration is
  // stored. If SetProcessNetConfig comes first, the environment is not consulted here at all.
  if (!Stored()) {
    std::vector<std::string> errors;
    Stored() = ConfigFromEnvironment(errors);
    for (const std::string& e : errors) Log("\nNet: configuration: %s", e.c_str());
  }
  return *Stored();
}

// Assigns into the same stored object, so a reference obtained earlier from ProcessNetConfig sees
// the new values.
void SetProcessNetConfig(const NetConfig& config) { Stored() = config; }

}  // namespace kvz::platform::net
