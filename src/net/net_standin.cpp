// The network stand-in: see net_standin.h.
#include "net/net_standin.h"

#include <cstdio>
#include <string_view>

#include "base/log_manager.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "platform/net/address.h"

namespace kvz {
namespace {

NetServices*& Installed() {
  static NetServices* installed = nullptr;
  return installed;
}

// The result is a view into the caller's text and lives no longer than it. Dropping '\r' keeps
// files with CR LF line ends from leaving a carriage return on each value.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

void NetStandIn::LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder) {
  GetGameServer().LoadMissionGame(scenario, mission, saveFolder);
}

bool NetStandIn::LoadParameterFile(const char* path) {
  std::string contents;
  if (path == nullptr || !platform::ReadWholeFile(path, contents)) return false;
  std::string_view rest = contents;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    // On a last line without '\n', `end` is npos and substr takes all that is left; the next line
    // then empties `rest`, which ends the loop.
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // The first '=' divides the line, so a value may hold more of them: "a = b=c" gives key "a"
    // and value "b=c".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    // Copied into owned strings because the views point into `contents`, which ends with this
    // call. Pairs are appended: a repeated key stays twice, and a second file adds to the first.
    parameters_.emplace_back(std::string(key), std::string(Trim(line.substr(equals + 1))));
  }
  return true;
}

bool NetStandIn::ParseAddress(const char* text) {
  // The port is required here: without one the default 0 is refused.
  platform::net::SocketAddress parsed;
  if (text == nullptr || !platform::net::ParseSocketAddress(text, 0, parsed) || parsed.port == 0) return false;
  const uint32_t address = parsed.ip, port = parsed.port;
  // Reached only once the whole text has passed, so a refused one leaves the earlier address and
  // port as they were.
  address_ = address;
  port_ = static_cast<uint16_t>(port);
  return true;
}

// ---------------------------------------------------------------- the menus' network pages

namespace {
// Both texts go to a %s, so callers turn a null pointer into "" before passing it.
void Asked(const char* what, const char* detail = "") { LogGeneral("network: not built; %s%s\n", what, detail); }
}  // namespace

void NetStandIn::GameServerUpdate() { GetGameServer().Update(); }

bool NetStandIn::BeginSession(int mode, int asServer, int flags) {
  LogGeneral("network: not built; session (%d, %d, %d) not begun\n", mode, asServer, flags);
  return false;
}
void NetStandIn::Disconnect() { Asked("disconnect"); }
void NetStandIn::DriverClose() { Asked("driver close"); }
void NetStandIn::DriverResetPlayerMap() { Asked("player map reset"); }
void NetStandIn::DriverStartListening() { Asked("listening"); }
void NetStandIn::DriverSetMaxPlayers(int count) { LogGeneral("network: not built; at most %d players\n", count); }
void NetStandIn::DriverSetLocalName(const char* name) { Asked("local name ", name ? name : ""); }
void NetStandIn::DriverReportServerName() { Asked("server name report"); }
void NetStandIn::DriverDiscoverServers() { Asked("server search"); }
std::string NetStandIn::DriverAddressText(uint32_t address) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF);
  return text;
}
void NetStandIn::DriverConnect(const char* address) { Asked("connection to ", address ? address : ""); }
bool NetStandIn::ReadMapDescription(const char* path, MapDescription&) {
  Asked("map description ", path ? path : "");
  return false;
}
bool NetStandIn::FindMapDescription(const char* name, MapDescription&) {
  Asked("map description ", name ? name : "");
  return false;
}
void NetStandIn::SavePlayerName(const char* name) { Asked("player name ", name ? name : ""); }
void NetStandIn::CreateSetupScreen(int players) {
  LogGeneral("network: not built; setup screen for %d players\n", players);
}
void NetStandIn::RebuildSetupScreen() { Asked("setup screen rebuild"); }
void NetStandIn::SetSetupLocalTeam(int team) { LogGeneral("network: not built; setup screen team %d\n", team); }
void NetStandIn::ShowSetupMessage(int message) { LogGeneral("network: not built; setup message %d\n", message); }
void NetStandIn::CloseSetupScreen() { Asked("setup screen closed"); }

NetStandIn& StandInNet() {
  static NetStandIn standIn;
  return standIn;
}

NetServices& Net() {
  NetServices* installed = Installed();
  return installed ? *installed : StandInNet();
}

// Only the pointer is kept, so the object must outlive its installation.
void InstallNet(NetServices* net) { Installed() = net; }

uint8_t& NetworkGameFlag() {
  static uint8_t flag = 0;
  return flag;
}

uint8_t& LobbyStartFlag() {
  static uint8_t flag = 0;
  return flag;
}

}  // namespace kvz
