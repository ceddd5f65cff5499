// kvz-sim's network commands: one process per computer hosts or joins a network game of the
// mission its host names, plays turns by the script, meets the other computers' scripts at
// awaited events and chat lines, and writes the state every computer must agree on (`dump`,
// `hash`). From the first network command on, frames run on the real clock, each with the game
// server's update first, as the game's tick runs it.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/static_objects.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/mission_loader.h"
#include "net/game_net_services.h"
#include "net/game_server.h"
#include "net/net_driver.h"
#include "net/multiplayer_services.h"
#include "net/multiplayer_setup.h"
#include "net/setup_model.h"
#include "platform/net/address.h"
#include "platform/sys.h"
#include "sim.h"
#include "voice_commands.h"

namespace kvz::sim {
namespace {

// An await without its own limit gives up after this many seconds.
constexpr double kDefaultAwaitSeconds = 60.0;

// The game server's own driver, null while no network endpoint is open.
CNetDriver* Driver() { return dynamic_cast<CNetDriver*>(GetGameServer().Driver()); }

// Every entity of the players' lists, in ascending id order.
std::vector<const Entity*> EntitiesById() {
  std::vector<const Entity*> entities;
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    for (const Entity* e = game.Player(p)->entityList; e != nullptr; e = e->nextOfOwner) entities.push_back(e);
  }
  std::sort(entities.begin(), entities.end(),
            [](const Entity* a, const Entity* b) { return a->state->entityId < b->state->entityId; });
  return entities;
}

// 64-bit FNV-1a.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Joined(const std::vector<std::string>& words, size_t first, size_t last) {
  std::string text;
  for (size_t i = first; i < last; ++i) text += (i > first ? " " : "") + words[i];
  return text;
}

}  // namespace

// ---------------------------------------------------------------- frames

void Simulation::EnterNetwork() {
  if (network_) return;
  network_ = true;
  platform::SetTickCountSource(nullptr);
  StartRealClock(0.0f);
  StartGameClock(0.0f);
  GetFrameState().ReadFrameClocks();
  nextFrameTick_ = 0;
}

void Simulation::NetworkFrame() {
  const uint32_t now = platform::GetTickCount();
  const auto ahead = static_cast<int32_t>(nextFrameTick_ - now);
  if (nextFrameTick_ != 0 && ahead > 0) platform::SleepMs(static_cast<uint32_t>(ahead));
  // A frame that fell far behind (a mission load) starts the pace afresh.
  const uint32_t after = platform::GetTickCount();
  nextFrameTick_ = nextFrameTick_ == 0 || static_cast<int32_t>(after - nextFrameTick_) > 10 * frameMs_
                       ? after + static_cast<uint32_t>(frameMs_)
                       : nextFrameTick_ + static_cast<uint32_t>(frameMs_);
  GameServer& server = GetGameServer();
  server.Update();
  PrintNetMessages();
  VoiceFrame(frameMs_);
  if (!mission_ && server.missionRunning && GetGameState().appMode == AppMode::Mission) mission_ = true;
  BindCreatedUnits();
}

void Simulation::PrintNetMessages() {
  // Each network message the game shows the player, as a line of its own.
  const GameServer& server = GetGameServer();
  const uint64_t kept = server.shownNetMessages.size();
  const uint64_t first = server.shownNetMessageCount - kept;
  if (printedNetMessages_ < first) printedNetMessages_ = first;
  for (; printedNetMessages_ < server.shownNetMessageCount; ++printedNetMessages_) {
    std::printf("message %s\n", server.shownNetMessages[static_cast<size_t>(printedNetMessages_ - first)].c_str());
  }
  std::fflush(stdout);
}

void Simulation::BindCreatedUnits() {
  for (size_t i = 0; i < pendingUnits_.size();) {
    const PendingUnit& want = pendingUnits_[i];
    EntityID found = kNoEntity;
    const PlayerRecord* record = GetGameState().Player(want.owner);
    for (const Entity* e = record ? record->entityList : nullptr; e != nullptr && found == kNoEntity; e = e->nextOfOwner) {
      const EntityState& s = *e->state;
      // The creation names its template by type code, which the server takes for the template.
      if (e->unitTemplate == nullptr || e->TypeCode() != want.typeCode) continue;
      if (std::abs(s.position[0] - want.x) > 8 || std::abs(s.position[2] - want.z) > 8) continue;
      const bool bound = std::any_of(units_.begin(), units_.end(), [&s](const auto& u) { return u.second == s.entityId; });
      if (!bound) found = s.entityId;
    }
    if (found == kNoEntity) {
      ++i;
      continue;
    }
    units_[want.name] = found;
    pendingUnits_.erase(pendingUnits_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---------------------------------------------------------------- the state to agree on

std::string Simulation::Dump() const {
  const GameStateStruct& game = GetGameState();
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "turn %d alliance %d paused %d\n", game.turnCounter, game.allianceWithTurn,
                GetGameServer().paused ? 1 : 0);
  out += line;
  for (const Entity* e : EntitiesById()) {
    if (e->IsBeingDestroyed()) continue;
    const EntityState& s = *e->state;
    std::snprintf(line, sizeof line,
                  "0x%08x owner %d type %d x %d z %d facing %d health %d level %d transport 0x%08x cargo %zu",
                  s.entityId, s.owner, e->TypeCode(), s.position[0], s.position[2], s.facing, s.health,
                  s.upgradeLevel, s.transpId, s.cargo.size());
    out += line;
    std::vector<EntityID> cargo;
    for (const Entity* c : s.cargo) cargo.push_back(c->state->entityId);
    std::sort(cargo.begin(), cargo.end());
    for (EntityID id : cargo) {
      std::snprintf(line, sizeof line, " 0x%08x", id);
      out += line;
    }
    out += '\n';
  }
  return out;
}

// ---------------------------------------------------------------- commands

bool Simulation::NetCommand(const std::vector<std::string>& w, bool& handled) {
  const std::string& c = w[0];
  handled = true;
  if (c == "net") {
    if (w.size() < 2) {
      return Fail("net settings|alliance|host|join|discover|start|await|name|endturn|pause|chat|leave|forge|spoof|flood|port|wait ...");
    }
    return NetOperation(w);
  }
  if (c == "dump") {
    if (w.size() != 2) return Fail("dump FILE");
    const std::string text = Dump();
    if (w[1] == "-") {
      std::fputs(text.c_str(), stdout);
      return true;
    }
    std::FILE* f = std::fopen(w[1].c_str(), "wb");
    if (f == nullptr) return Fail("cannot write %s", w[1].c_str());
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) return Fail("cannot write %s", w[1].c_str());
    return true;
  }
  if (c == "hash") {
    if (w.size() != 1) return Fail("hash");
    std::printf("hash %016" PRIx64 "\n", Fnv1a(Dump()));
    return true;
  }
  handled = false;
  return false;
}

bool Simulation::NetOperation(const std::vector<std::string>& w) {
  const std::string& op = w[1];
  GameServer& server = GetGameServer();
  NetSessionSettings& session = SessionSettings();
  std::vector<int32_t> v;
  auto startGame = [this]() {
    if (!map_.empty() || grid_ || !units_.empty() || mission_) return Fail("the script has its own map already");
    EnterNetwork();
    platform::CreateDirectory("save");
    platform::CreateDirectory(WorkFolder());
    PrepareFreshStart();
    return true;
  };
  if (op == "settings") {
    if (!Ints(w, 2, 3, v)) return false;
    if (server.IsNetworkGame()) return Fail("net settings comes before hosting or joining");
    if (v[0] != 1 && v[0] != 2) return Fail("combat mode %d is not 1 or 2", v[0]);
    if (v[1] == 0 || v[1] < -1) return Fail("turn limit %d is not -1 or a number of seconds", v[1]);
    if (v[2] < 0 || v[2] > 2) return Fail("tech level %d is not 0..2", v[2]);
    session.combatMode = v[0];
    session.turnTimeLimit = v[1];
    session.techLevel = v[2];
    server.SetCombatMode(v[0]);
    server.SetTurnTimeLimit(v[1]);
    return true;
  }
  if (op == "alliance") {
    if (!Ints(w, 2, 1, v)) return false;
    if (server.IsNetworkGame()) return Fail("net alliance comes before hosting or joining");
    if (v[0] != 0 && v[0] != 1) return Fail("alliance %d is not 0 or 1", v[0]);
    session.ownAlliance = v[0];
    return true;
  }
  if (op == "slot") {
    // One entry of the setup's start table, as the setup's start message writes it.
    if (!Ints(w, 2, 3, v)) return false;
    if (v[0] < 0 || v[0] >= kEmptySetupSlot) return Fail("setup number %d is not 0..254", v[0]);
    if (v[1] != 0 && v[1] != 1) return Fail("alliance %d is not 0 or 1", v[1]);
    if (v[2] < 0 || v[2] >= kSetupSlotCount) return Fail("island %d is not 0..7", v[2]);
    auto& table = SetupStartTable();
    int k = 0;
    while (k < kSetupSlotCount && table[kSetupStartPlayers + k] != kEmptySetupSlot) ++k;
    if (k == kSetupSlotCount) return Fail("the start table holds eight players already");
    table[kSetupStartPlayers + k] = static_cast<uint8_t>(v[0]);
    table[kSetupStartAlliances + k] = static_cast<uint8_t>(v[1]);
    table[kSetupStartIslands + k] = static_cast<uint8_t>(v[2]);
    slotsGiven_ = true;
    // The clients are named in the order they join, which their net ids keep, whatever ids
    // strangers' unanswered requests held meanwhile.
    server.SeatTableInNetIdOrder(true);
    return true;
  }
  if (op == "host") {
    // The session start and what the menu's create callback does after it.
    if (w.size() != 5) return Fail("net host NAME SCENARIO MISSION");
    if (server.IsNetworkGame()) return Fail("a network game is open already");
    if (!startGame()) return false;
    if (!ProgramNet().BeginSession(0, 1, 0)) return Fail("no network session could be started");
    ProgramNet().DriverResetPlayerMap();
    if (!ProgramNet().DriverStartListening()) return Fail("the game's ports cannot be opened (does another program hold them?)");
    ProgramNet().DriverSetMaxPlayers(8);
    ProgramNet().DriverSetLocalName(w[2].c_str());
    session.scenarioName = w[3];
    session.missionName = w[4];
    if (!slotsGiven_) {
      // The setup screen for the map's islands, as the create page opens it.
      if (!ProgramNet().FindMapDescription(w[4].c_str(), CurrentMapDescription())) {
        return Fail("no map description names %s", w[4].c_str());
      }
      ProgramNet().CreateSetupScreen(CurrentMapDescription().islandCount);
      ProgramNet().RebuildSetupScreen();
      ProgramNet().SetSetupLocalTeam(session.ownAlliance);
    }
    ProgramNet().DriverReportServerName();
    return true;
  }
  if (op == "join") {
    if (w.size() != 4) return Fail("net join NAME ADDRESS");
    uint32_t address = 0;
    if (!platform::net::ParseDottedQuad(w[3], address)) return Fail("\"%s\" is not an address", w[3].c_str());
    if (server.IsNetworkGame() && server.GetMode() == GameServer::Mode::kServer) {
      return Fail("this computer hosts the game");
    }
    if (!startGame()) return false;
    if (!ProgramNet().BeginSession(0, 0, 0)) return Fail("no network session could be started");
    ProgramNet().DriverSetLocalName(w[2].c_str());
    ProgramNet().DriverResetPlayerMap();
    CNetDriver* driver = Driver();
    if (driver == nullptr || driver->Connect(w[3].c_str()) == 0) return Fail("cannot connect to %s", w[3].c_str());
    if (!slotsGiven_) {
      ProgramNet().CreateSetupScreen(0);
      ProgramNet().SetSetupLocalTeam(session.ownAlliance);
      ProgramNet().RebuildSetupScreen();
    }
    return true;
  }
  if (op == "discover") {
    // As the menu's scan: about 200 ms for the answers.
    if (w.size() != 2) return Fail("net discover");
    EnterNetwork();
    if (!server.IsNetworkGame() && !ProgramNet().BeginSession(0, 0, 0)) return Fail("no network session could be started");
    CNetDriver* driver = Driver();
    if (driver == nullptr || server.GetMode() != GameServer::Mode::kClient) return Fail("only a joining computer discovers");
    driver->DiscoverServers();
    for (int i = 0; i < 20; ++i) {
      server.Update();
      platform::SleepMs(10);
    }
    for (const DiscoveredServerEntry* e = driver->GetDiscoveredServers(); e != nullptr; e = driver->GetDiscoveredServers()) {
      std::printf("server %s %s %d\n", e->name.c_str(), platform::net::FormatDottedQuad(e->address).c_str(), e->clients);
    }
    return true;
  }
  if (op == "start") {
    // The host fixes the player count to the players that joined and starts the session.
    if (w.size() != 2) return Fail("net start");
    CNetDriver* driver = Driver();
    if (driver == nullptr || !server.IsNetworkGame() || server.GetMode() != GameServer::Mode::kServer) {
      return Fail("only the host starts the session");
    }
    const int count = driver->GetClientCount() + 1;
    driver->SetMaxPlayers(count);
    driver->StartSession(count);
    return true;
  }
  if (op == "await") return Await(w);
  if (op == "name") {
    if (w.size() != 4) return Fail("net name NAME ID");
    const char* text = w[3].c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = std::strtoull(text, &end, 16);
    if (w[3].compare(0, 2, "0x") != 0 || *end != '\0' || errno != 0 || id > UINT32_MAX) {
      return Fail("\"%s\" is not an entity id", text);
    }
    units_[w[2]] = static_cast<EntityID>(id);
    return true;
  }
  if (op == "endturn") {
    if (w.size() != 2) return Fail("net endturn");
    GameStateStruct& game = GetGameState();
    const PlayerRecord* own = game.Player(game.localPlayer);
    if (!mission_ || own == nullptr || own->alliance != game.allianceWithTurn) {
      return Fail("it is not this computer's turn");
    }
    server.EndTurn(false, -1);
    return true;
  }
  if (op == "pause") {
    if (w.size() != 2) return Fail("net pause");
    if (!mission_ || !server.IsNetworkGame()) return Fail("no network game runs");
    server.RequestPause();
    return true;
  }
  if (op == "chat") {
    if (w.size() < 4 || !Ints({op, w[2]}, 1, 1, v)) return error_->empty() ? Fail("net chat DEST TEXT") : false;
    if (!((v[0] >= 0 && v[0] <= 7) || v[0] == 200 || v[0] == 1000)) return Fail("destination %d is not 0..7, 200 or 1000", v[0]);
    if (!server.IsNetworkGame()) return Fail("no network game runs");
    server.SendChat(Joined(w, 3, w.size()).c_str(), v[0]);
    return true;
  }
  if (op == "leave") {
    if (w.size() != 2) return Fail("net leave");
    server.ResetSession();
    return true;
  }
  if (op == "forge" || op == "spoof" || op == "flood" || op == "port" || op == "wait") return ForgeOperation(w);
  return Fail("unknown network command \"%s\"", op.c_str());
}

bool Simulation::StartFromLobby(const std::string& file, const std::string& server, std::string& error) {
  error_ = &error;
  if (!server.empty() && !ProgramNet().ParseAddress(server.c_str())) return Fail("\"%s\" is no lobby server address", server.c_str());
  if (!ProgramNet().LoadParameterFile(file.c_str())) return Fail("the lobby's parameter file %s cannot be read", file.c_str());
  if (!GetGameServer().Lobby().Active()) return Fail("the lobby link cannot open");
  // The session and its setup screen come from the lobby start of the network frames.
  EnterNetwork();
  platform::CreateDirectory("save");
  platform::CreateDirectory(WorkFolder());
  PrepareFreshStart();
  return true;
}

bool Simulation::Await(const std::vector<std::string>& w) {
  if (w.size() < 3) {
    return Fail("net await players N|session|mission|turn A|calm|left P|chat TEXT N|setup-start|kicked|logos|closed|file NAME [SECONDS]");
  }
  const std::string& kind = w[2];
  size_t arguments = 0;
  if (kind == "players" || kind == "turn" || kind == "left" || kind == "file") arguments = 1;
  else if (kind == "chat") arguments = 2;
  else if (kind != "session" && kind != "mission" && kind != "calm" && kind != "setup-start" && kind != "kicked" &&
           kind != "logos" && kind != "closed") {
    return Fail("no event \"%s\" to await", kind.c_str());
  }
  const size_t end = 3 + arguments;
  if (w.size() != end && w.size() != end + 1) return Fail("net await %s takes %zu words and a time", kind.c_str(), arguments);
  std::vector<int32_t> v;
  if (kind != "chat" && kind != "file" && arguments == 1 && !Ints({kind, w[3]}, 1, 1, v)) return false;
  if (kind == "chat" && !Ints({kind, w[4]}, 1, 1, v)) return false;
  float seconds = static_cast<float>(kDefaultAwaitSeconds);
  if (w.size() == end + 1 && (!Float(w[end], seconds) || seconds < 0.0f)) return Fail("\"%s\" is no time", w[end].c_str());
  if (!network_) return Fail("no network game runs");
  const std::string event = Joined(w, 2, end);
  GameServer& server = GetGameServer();
  auto holds = [&]() {
    const GameStateStruct& game = GetGameState();
    CNetDriver* driver = Driver();
    if (kind == "players") {
      // On the setup screen: the players it shows.
      if (const SetupModel* model = ProgramMultiplayer().Model()) return model->HumanCount() >= v[0];
      if (driver == nullptr) return false;
      return (server.GetMode() == GameServer::Mode::kServer ? driver->GetClientCount() + 1 : driver->GetPlayerCount()) >= v[0];
    }
    if (kind == "session") return server.connectionState == 2;
    // This computer's network game ended: refused, left, or lost without a new server.
    if (kind == "closed") return !server.IsNetworkGame();
    // The setup screen closed for the start, or because the host removed this player.
    if (kind == "setup-start") return ProgramMultiplayer().StartsSeen() > 0;
    if (kind == "kicked") return ProgramMultiplayer().KicksSeen() > 0;
    if (kind == "logos") {
      const SetupModel* model = ProgramMultiplayer().Model();
      return model != nullptr && !model->Logos().TransfersRunning();
    }
    if (kind == "mission") return mission_;
    // A file of the game folder: a test's word that something outside the game (an attack, a
    // stranger's program) has happened, so that the game goes on as soon as it has, rather than
    // after a hold long enough for a slow machine.
    if (kind == "file") return platform::FileExists(w[3]);
    if (kind == "turn") return mission_ && game.allianceWithTurn == v[0];
    if (kind == "left") {
      if (v[0] < 0 || v[0] >= kNetPlayerSlotCount) return false;
      return server.netPlayerSlots[v[0]].lost != 0 || driver == nullptr || !driver->IsPlayerConnected(v[0]);
    }
    if (kind == "chat") {
      auto count = std::count_if(server.receivedChat.begin(), server.receivedChat.end(),
                                 [&w](const GameServer::ChatLine& line) { return line.text == w[3]; });
      // On the setup screen: the lines of the other players, "[NAME] TEXT".
      if (const SetupModel* model = ProgramMultiplayer().Model()) {
        const std::string tail = "] " + w[3];
        for (const SetupChatLine& line : model->Chat()) {
          if (line.colour == kChatOtherColour && line.text.size() >= tail.size() &&
              line.text.compare(line.text.size() - tail.size(), tail.size(), tail) == 0) {
            ++count;
          }
        }
      }
      return count >= v[0];
    }
    // calm: nothing moves or fires or explodes, no order waits, no move is reserved or outstanding.
    if (GetBulletList().Count() != 0 || !server.Reservations().empty() || !server.PendingMoves().empty() ||
        !server.MoveCompletions().empty()) {
      return false;
    }
    for (const Entity* e : EntitiesById()) {
      if ((e->state->flags & kStateBusy) != 0 || e->orders.count != 0) return false;
      // A shot's explosion plays on each computer's own clock until it removes itself.
      if (dynamic_cast<const Explosion*>(e) != nullptr && !e->IsBeingDestroyed()) return false;
    }
    return true;
  };
  const uint32_t start = platform::GetTickCount();
  const auto limit = static_cast<uint32_t>(static_cast<double>(seconds) * 1000.0);
  while (!holds()) {
    if (platform::GetTickCount() - start >= limit) {
      std::printf("timeout %s\n", event.c_str());
      std::fflush(stdout);
      exitStatus_ = 2;
      return Fail("net await %s timed out", event.c_str());
    }
    Frame();
  }
  std::printf("reached %s\n", event.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace kvz::sim
