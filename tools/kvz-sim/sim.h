// kvz-sim: the state of a run (the generated map, the named units, the frame clock, the traced
// units) and its script commands.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {
class Entity;
class FireObserver;
class Grid;
class UnitBase;
}  // namespace kvz

namespace kvz::sim {

// A float as printf's %f reads it, for the command logs.
inline double D(float v) { return static_cast<double>(v); }

// One cluster of the generated map: 64 x 64 height points and 32 x 32 terrain cells, each array
// indexed x-major (x along world x).
struct MapCluster {
  uint8_t heights[64 * 64] = {};
  uint8_t ground[32 * 32] = {};
};

class Simulation {
 public:
  explicit Simulation(int frameMs);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Runs one script line (its words, without the comment); false with the reason for a line
  // that is unknown, malformed or cannot be carried out.
  bool Command(const std::vector<std::string>& words, std::string& error);
  // 2 once an await of the network commands timed out (the run ends with it), else 0.
  int ExitStatus() const { return exitStatus_; }
  // The lobby's parameter file and server (--lobby, --lobby-server) as the game's "P" and "IP":
  // the lobby start then runs in the network frames. False with the reason when refused.
  bool StartFromLobby(const std::string& file, const std::string& server, std::string& error);

 private:
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The words after the command as numbers; false (with the reason) when there are not exactly
  // `count` of them or one does not parse.
  bool Ints(const std::vector<std::string>& words, size_t first, size_t count, std::vector<int32_t>& out);
  bool Float(const std::string& word, float& out);

  // The map: written into a tile set and an isle folder of the game folder, and loaded by the
  // world grid when a command first needs the world.
  bool Terrain(const std::vector<int32_t>& v);
  bool Paint(const std::vector<int32_t>& v);
  bool Raise(const std::vector<int32_t>& v);
  bool World();
  void RemoveMapFiles();

  // `mission NAME [SCENARIO]`: the mission of the game folder started as the menu starts one,
  // in place of the script's own map, players and units; prints its entities.
  bool Mission(const std::vector<std::string>& words);
  bool Player(const std::vector<std::string>& words);
  bool CreateUnit(const std::vector<std::string>& words);
  bool Set(const std::vector<std::string>& words);
  // A unit by its script name, or by its entity id ("0x...": a mission's units, or what the
  // script's units made, such as a deployed emplacement); Named finds any entity so (`noun` names
  // it in the errors).
  bool Unit(const std::string& name, UnitBase*& out);
  bool Named(const std::string& name, Entity*& out, const char* noun);

  // Frames of the entity pass and the bullet list.
  void Frame();
  float Now() const;

  // The move-grid commands.
  bool Range(UnitBase& unit);
  // The computer player's range search of the unit in the player's buffers: the work states on
  // one line, then the range as `range` prints it.
  bool RangeSearch(UnitBase& unit);
  // The computer player's fight of the unit against the named enemies after its range search:
  // the action chosen, then its targets with their planned attacks.
  bool Fight(UnitBase& unit, const std::vector<std::string>& enemyNames);
  bool Cell(UnitBase& unit, int32_t column, int32_t row);
  bool Path(UnitBase& unit, int32_t x, int32_t z, int32_t facing);
  bool ShortRange(bool on);
  // The exit search of a template around a point: 71 lines of 71 hexadecimal digits, the exit
  // bits of each exit-grid cell, line c holding the cells (c, 0) to (c, 70).
  bool Exits(const std::string& templateName, int32_t x, int32_t z);
  // The route planner's route between two grid points: straight, water or land (of a movement
  // kind), its points as "x y" lines, or "none".
  bool Route(const std::string& planner, const std::vector<int32_t>& v);

  // The fire commands: rockets launched by the script, dives on order, and the fire log.
  bool FireCommand(const std::vector<std::string>& words, bool& handled);
  bool ServiceCommand(const std::vector<std::string>& words, bool& handled);
  bool Rocket(const std::vector<std::string>& words);
  // The drone command.
  bool Drone(const std::vector<std::string>& words);
  bool PrintEntity(const std::string& name, Entity& entity);
  void TraceRockets();

  // The service orders as the HUD gives them (a take of scrap, a transformer's deploy), a unit
  // put into a carrier, a scrap heap with its amounts and a player's stocks.
  bool OrderCommand(const std::vector<std::string>& words, bool& handled);
  // The group orders (group_order_commands.cpp): `order ...` and `slots ID`, and the command
  // orders run once a frame with their results printed as they change.
  bool GroupOrderCommand(const std::vector<std::string>& words, bool& handled);
  void RunGroupOrders();
  // The network commands (net_commands.cpp): `net ...`, `dump FILE` and `hash`.
  bool NetCommand(const std::vector<std::string>& words, bool& handled);
  bool NetOperation(const std::vector<std::string>& words);
  // The hostile network commands (net_forge_commands.cpp): `net forge|spoof|flood|port|wait ...`.
  bool ForgeOperation(const std::vector<std::string>& words);
  // The game message a hostile command names from word `at` on; false with the reason.
  bool ForgedMessage(const std::vector<std::string>& words, size_t at, std::vector<uint8_t>& out);
  // The SafeID of the newest chat line TEXT received from that game player, -1 when none is held.
  int32_t ReceivedChatSafeId(int player, const std::string& text) const;
  // The setup screen's commands (setup_commands.cpp): `setup ...`.
  bool SetupCommand(const std::vector<std::string>& words, bool& handled);
  // The voice key (voice_commands.cpp): `voice talk on|off`.
  bool VoiceCommand(const std::vector<std::string>& words, bool& handled);
  bool Await(const std::vector<std::string>& words);
  // From the first network command on, the clocks are the real ones and every frame runs the
  // game server's update first, paced to frameMs_ of real time.
  void EnterNetwork();
  void NetworkFrame();
  // A client's `unit`: the name is bound once the server's creation arrives.
  void BindCreatedUnits();
  // The state every computer of a network game must agree on, as `dump` writes it.
  std::string Dump() const;

  int frameMs_;
  uint32_t frames_ = 0;
  std::string* error_ = nullptr;
  std::map<std::pair<int, int>, MapCluster> map_;
  bool mapWritten_ = false;
  std::unique_ptr<Grid> grid_;
  // A mission was loaded: its grid is the loader's, its entities are the mission's.
  bool mission_ = false;
  std::map<std::string, EntityID> units_;
  std::set<std::string> traced_;
  // `short on`: the move-grid commands compute with ShortRangeMode.
  bool short_ = false;
  // The script's rockets ("rocket1", ...) in launch order, and those traced.
  std::vector<std::pair<std::string, EntityID>> rockets_;
  std::set<std::string> tracedRockets_;
  std::unique_ptr<FireObserver> fireLog_;
  // The network game.
  bool network_ = false;
  // The script gave the start table itself (`net slot`): no setup screen opens.
  bool slotsGiven_ = false;
  // The network messages the game showed that were printed ("message TEXT").
  uint64_t printedNetMessages_ = 0;
  void PrintNetMessages();
  uint32_t nextFrameTick_ = 0;
  struct PendingUnit {
    std::string name;
    int32_t typeCode = 0;
    int32_t owner = 0;
    int32_t x = 0;
    int32_t z = 0;
  };
  std::vector<PendingUnit> pendingUnits_;
  int exitStatus_ = 0;
  // The last result printed of each command order, by order id.
  std::map<uint32_t, int> orderResults_;
};

}  // namespace kvz::sim
