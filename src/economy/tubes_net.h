// A player's tubes net: the graph of tube runs over the world grid's cells (nodes where runs
// meet, end or enter a building; paths listing every cell of a run), which buildings the runs
// join to the economy headquarters, the water shared among them, the tube pieces standing on the
// cells, and the economic AI's planned routes and buildings. One per player, owned by the
// player's economy and rebuilt at every mission load.
//
// Coordinates are cells of 16 world units: cell x = (world x + 65536) >> 4, cell y likewise
// from world z. Every record below belongs to the net; tube pieces and buildings are only
// referred to (they belong to the player's entity list) and are forgotten when they leave the
// game (RemoveBuilding), so no record keeps a pointer to a dead entity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "economy/economy_services.h"

namespace kvz {

class Entity;
class PlayerRecord;
class UnitTemplate;
class ChunkFileReader;
class TubesNet;

// ---------------------------------------------------------------- directions

// One bit per step direction between neighbouring cells, by the signs of dx and dy; opposite
// directions are bits i and i + 4.
enum TubeDirectionBits : uint32_t {
  kTubeEast = 1,        // +x
  kTubeNorthEast = 2,   // +x -y
  kTubeNorth = 4,       // -y
  kTubeNorthWest = 8,   // -x -y
  kTubeWest = 16,       // -x
  kTubeSouthWest = 32,  // -x +y
  kTubeSouth = 64,      // +y
  kTubeSouthEast = 128, // +x +y
};

// Bits of a tube piece's connection word above the direction mask (bits 0-7) and the end-adapter
// direction (bits 8-15).
constexpr uint32_t kTubeCentreShown = 0x40000000u;
constexpr uint32_t kTubeEndAdapter = 0x80000000u;
// Bit 8 of a creation request's mask: the request was made for a node.
constexpr uint32_t kTubeNodeRequest = 0x100u;

// The tubes-net files: container types, version and entry keys.
constexpr uint32_t kTubePathsFileType = 0xF800;
constexpr uint32_t kTubePlansFileType = 0xF701;
constexpr uint32_t kTubeFileVersion = 0x10000;
constexpr uint32_t kTubeKeyNodes = 0xF801;
constexpr uint32_t kTubeKeyCounts = 0xF802;
constexpr uint32_t kTubeKeyPathEnds = 0xF803;
constexpr uint32_t kTubeKeyPoints = 0xF804;
constexpr uint32_t kTubeKeyClassName = 0xF702;
constexpr uint32_t kTubeKeyPlacement = 0xF703;

// The step cap of the economic AI's grid pathfinder run inside FindAIPath.
constexpr int32_t kTubePathfinderStepCap = 2000000;

// ---------------------------------------------------------------- records

struct TubeNode {
  // Scratch of the plan search.
  TubeNode* predecessor = nullptr;
  TubeNode* equalLink = nullptr;
  uint8_t settled = 0;
  int32_t distance = -1;
  // Set by LookWhoIsWithHQ; a node loaded from the plan file is connected.
  uint8_t visited = 0;
  uint8_t connected = 0;
  // Its tube piece must be made or refreshed by the next CreateRealTubes.
  uint8_t pending = 0;
  int32_t saveIndex = 0;
  int32_t x = -1;
  int32_t y = -1;
  TubeNode* next = nullptr;
  TubeNode* previous = nullptr;
  Entity* tubePiece = nullptr;  // the tube piece on the node's cell, not owned
  Entity* building = nullptr;   // the building the node belongs to, not owned
};

struct TubePoint {
  Entity* tubePiece = nullptr;  // not owned
  int32_t x = 0;
  int32_t y = 0;
};

struct TubePath {
  int32_t cost = 0;
  uint8_t internal = 0;  // a building link: no points, no tube pieces
  TubePath* previous = nullptr;
  TubePath* next = nullptr;
  // The pieces one added path was cut into, so that they are not taken for another run.
  TubePath* splitNext = nullptr;
  // From the from node's cell to the to node's cell, both included, one per step.
  std::vector<TubePoint> points;
  TubeNode* from = nullptr;
  TubeNode* to = nullptr;

  // Splits after point `index` when (x, y) lies in the bounding box of the two end cells, is
  // neither end cell and is a point of the path.
  bool SplitAtPoint(int32_t x, int32_t y);
  // A copy of this record inserted right after it in the path list, taking the points after
  // point `index` preceded by a copy of that point; index -1 gives the copy no points. The
  // caller fixes the nodes of both pieces. Returns the copy.
  TubePath* SplitAfter(int32_t index);
};

// A rectangle of a building's tube cells: its footprint widened by one cell, bounds inclusive.
struct TubeBuildingRect {
  Entity* building = nullptr;  // not owned
  TubeBuildingRect* next = nullptr;
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;

  bool Inside(int32_t x, int32_t y) const { return x0 < x && x < x1 && y0 < y && y < y1; }
  bool OnBorder(int32_t x, int32_t y) const {
    return ((x == x0 || x == x1) && y0 <= y && y <= y1) || ((y == y0 || y == y1) && x0 <= x && x <= x1);
  }
  bool Holds(int32_t x, int32_t y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
};

struct PlannedBuilding {
  const UnitTemplate* unitTemplate = nullptr;  // resolved at load; may be null
  std::string className;
  int32_t x = 0;  // world units
  int32_t z = 0;
  uint8_t facing = 0;
  PlannedBuilding* next = nullptr;
};

struct TubeGraph;

struct TubeMaskUpdate {
  TubeGraph* graph = nullptr;
  TubeNode* node = nullptr;
  TubeMaskUpdate* next = nullptr;
};

struct TubeCreateRequest {
  TubeCreateRequest* next = nullptr;
  uint16_t mask = 0;  // bits 0-7 the directions, bit 8 a node's request
  int32_t x = 0;
  int32_t y = 0;
  int32_t graph = 0;  // 1-based position in the built chain
  TubeNode* node = nullptr;
};

// One graph of a chain: its nodes and paths, newest first.
struct TubeGraph {
  TubeGraph() = default;
  ~TubeGraph();
  TubeGraph(const TubeGraph&) = delete;
  TubeGraph& operator=(const TubeGraph&) = delete;

  int32_t kind = 1;  // 1 made by an operation, 0 loaded from a file
  TubeGraph* next = nullptr;
  TubeNode* hqNode = nullptr;
  TubeNode* nodes = nullptr;
  TubePath* paths = nullptr;

  // The first node (newest first) on the cell, or null.
  TubeNode* FindNode(int32_t x, int32_t y) const;
  // A fresh node on the cell put at the head of the list (pending unless said otherwise).
  TubeNode* MakeNode(int32_t x, int32_t y, bool pending = true);
  TubeNode* FindOrMakeNode(int32_t x, int32_t y);
  // A new path at the head of the list.
  TubePath* MakePath(TubeNode* from, TubeNode* to, std::vector<TubePoint> points = {}, bool internal = false);
  void UnlinkNode(TubeNode* node);  // unlinks and frees
  void UnlinkPath(TubePath* path);  // unlinks and frees
  size_t NodeCount() const;
  size_t PathCount() const;

  // Cuts every run of the graph that enters the rectangle (see AddBuilding).
  void CutByBuildingRect(const TubeBuildingRect& rect, TubesNet& net);
  bool SplitPathsAt(int32_t x, int32_t y);
  bool SplitAllAt(int32_t x, int32_t y);
  bool IsOnOtherPath(int32_t x, int32_t y, const TubePath* path) const;
  bool HasPathPoint(int32_t x, int32_t y) const;
  // A run received from another player (points as cells), with its start and end buildings.
  void AddPath(const std::vector<TubePoint>& points, Entity* startBuilding, Entity* endBuilding,
               const TubeBuildingRect* rects, TubesNet& net);

 private:
  void FreeAll();
};

// What a tube piece needs from the game: its server operations. The program uses the game
// server; tests record the calls.
class TubePieceServer {
 public:
  virtual ~TubePieceServer() = default;
  // A "TubeCenter" piece of the player at the cell with the connection word and net code; the
  // piece when it was made at once (single player), null otherwise.
  virtual Entity* CreateTubePiece(int player, int32_t cellX, int32_t cellY, int32_t height, uint16_t word,
                                  int32_t netCode) = 0;
  virtual void DestroyPiece(Entity* piece) = 0;
  virtual void EntityCommand(Entity* piece, int32_t command, int32_t argument) = 0;
  virtual void ChangeTubeParams(Entity* piece, int32_t command, int32_t argument, int player) = 0;
  virtual void SendTubeCenters(int player) = 0;
  virtual void SetLastCHParamFlag(int player) = 0;
};
// The installed tube operations; without one, commands and destructions go through the
// building hooks and no piece is made. Null uninstalls.
TubePieceServer& TubeServer();
void InstallTubeServer(TubePieceServer* server);

// The tube piece height of a cell: the mean of its four terrain grid points of the running
// grid (0 outside it), truncated.
int32_t TubePieceHeight(int32_t cellX, int32_t cellY);

// The placement rule of a building type: 2 iron deposit, 3 aldinium deposit, 4 pumping station,
// 5 shore, 1 flat land.
int32_t GetBuildingPlacementKind(int32_t typeCode);

// What the economic AI's grid pathfinder is given to join a building: its goal and start areas
// (cells, bounds inclusive) and the route's ends in grid units.
struct TubeSearchArea {
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;
};
struct TubeRouteRequest {
  TubeSearchArea goal[2];
  int goalCount = 0;
  TubeSearchArea start[2];
  int startCount = 0;
  int32_t fromX = 0;
  int32_t fromY = 0;
  int32_t toX = 0;
  int32_t toY = 0;
};
class TubeRouteSearch {
 public:
  virtual ~TubeRouteSearch() = default;
  // A new search of the request.
  virtual void Begin(const TubeRouteRequest& request) = 0;
  // One step: kTubeSearchFound, kTubeSearchFailed, or any other state while it runs.
  virtual int32_t Step() = 0;
  // The found route's cells in order.
  virtual std::vector<std::pair<int32_t, int32_t>> Route() const = 0;
};
constexpr int32_t kTubeSearchFailed = 0;
constexpr int32_t kTubeSearchFound = 11;
// The search over the economic AI's grid pathfinder that FindAIPath runs when none is given.
std::unique_ptr<TubeRouteSearch> MakePathfinderRouteSearch();

// ---------------------------------------------------------------- the net

class TubesNet {
 public:
  explicit TubesNet(int player);
  ~TubesNet();
  TubesNet(const TubesNet&) = delete;
  TubesNet& operator=(const TubesNet&) = delete;

  // The direction bit of a step by the signs of dx and dy; 0 when both are 0.
  static uint32_t DirectionBit(int32_t dx, int32_t dy);
  static int32_t DistanceSq(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The cell of a world position.
  static int32_t CellOf(int32_t world) { return (world + 65536) >> 4; }
  // A building's tube rectangle (footprint widened by one cell); false for a non-building.
  static bool TubeRectOf(Entity* building, TubeBuildingRect& rect);

  int Player() const { return player_; }
  PlayerRecord* Owner() const;

  // ------------------------------------------------------------ graph and connections
  void LookWhoIsWithHQ();
  void AssignBuildEnt(Entity* tubePiece);
  void DistributeWater(float stepSeconds, PlayerRecord& player);
  void ClearPathMarks();
  void Destroy();

  // ------------------------------------------------------------ editing
  void ScanForBuildings();
  void AddBuilding(Entity* building);
  void AddBuildingToPlan(Entity* building);
  void RemoveBuilding(Entity* entity);
  void RemoveNode(TubeNode* node);
  void RemoveNodeS(TubeNode* nodeA, TubeNode* nodeB);
  TubePath* AddPlannedPath(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Entity* building);
  void ConnectToBuilding(int32_t x, int32_t y, const TubeBuildingRect* rect);
  void CreatePath(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

  // ------------------------------------------------------------ routing
  bool IsCellFree(int32_t x, int32_t y);
  bool IsLineFree(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PlayerRecord* player);
  float RateSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
  void RouteSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TubeBuildingRect* startRect,
                    const TubeBuildingRect* endRect);
  // RouteSegment for each pair of consecutive cells of a pathfinder's result.
  void TakePath(const std::vector<std::pair<int32_t, int32_t>>& cells);
  void TakePathFromPlans(TubeNode* node);
  void ComputePlanDistances(TubeGraph* planned, TubeNode* start);
  bool ConnectViaPlans(int32_t x, int32_t y, PlayerRecord* player);
  bool FindAIPath(Entity* building, PlayerRecord* player);
  bool FindNearestConn(int32_t x, int32_t y, int32_t& outX, int32_t& outY, Entity*& outEntity,
                       TubeGraph* chain = nullptr);
  bool FindNearestConn(Entity* building, int32_t& outX, int32_t& outY, Entity*& outEntity);

  // ------------------------------------------------------------ tube pieces
  void CreateRealTubes(PlayerRecord* player, int reuse);
  void DestroyTubeEffect(int32_t x, int32_t y);
  // The game server made a tube piece: its connection word (read as unsigned 16 bits) and net
  // code, then its binding to the nodes and points of its cell.
  void PlaceTubeEntity(Entity* piece, uint16_t word, int32_t netCode);
  static void ApplyTubeCreateParams(Entity* piece, uint16_t word, int32_t netCode);
  void QueueMaskUpdate(TubeGraph* graph, TubeNode* node);
  void UpdateNodeMasks();
  void DestroyPathTubes(TubePath* path);
  void DestroyTubeEntity(Entity* piece);
  void ChargeTubeDestruction();
  bool IsDrawnPathConnecting() const;

  // ------------------------------------------------------------ files
  // 0: eaipaths<n> (the built chain), 1: eaipthpl<n> (the plan). The loaders read "save\work"
  // first, then the mission folder; a bad file is discarded whole with an eai.log line.
  void LoadPaths(int which);
  void LoadPlans();
  // Written into the grid's output folder; false when a file could not be written.
  bool SavePaths(int which);
  bool SavePlans();
  // The same from and to an explicit folder and file (tools, tests). LoadPaths/LoadPlans of a
  // reader: false when the content was refused (the chain or list then stays empty).
  bool LoadPathsFrom(ChunkFileReader& reader, int which, std::string* reason = nullptr);
  bool LoadPlansFrom(ChunkFileReader& reader, std::string* reason = nullptr);
  bool SavePathsTo(const char* folder, const char* name, int which);
  bool SavePlansTo(const char* folder, const char* name);

  // ------------------------------------------------------------ fields
  uint8_t chargeArmed = 0;
  int32_t hqGraphNumber = -1;
  // The tube the local player draws: set up at a building, previewed and laid by the
  // interface's tube drawing.
  TubeRoutePlan drawnPath;
  TubeMaskUpdate* maskUpdates = nullptr;
  TubeBuildingRect* rects = nullptr;
  PlannedBuilding* plannedBuildings = nullptr;
  TubeGraph* planned = nullptr;
  TubeGraph* built = nullptr;
  TubeCreateRequest* creations = nullptr;
  // A route search to use in place of the economic AI's pathfinder (not owned; tests script it).
  TubeRouteSearch* routeSearch = nullptr;

  // The built graph, made when missing.
  TubeGraph& BuiltGraph();
  // The rectangle (first in list order) of the building, null when none.
  const TubeBuildingRect* FindRect(const Entity* building) const;

 private:
  bool FindHQGraph();
  void MarkConnected(TubeGraph& graph, TubeNode* start);
  void FreeRects();
  void FreePlannedBuildings();
  void FreeDrawnSegments();
  void FreeCreations();
  void DestroyPieceWithEffect(Entity* piece);
  void ForgetEntity(Entity* entity);
  // When loading eaipaths, the building link AddBuilding would add is already in the file.
  bool loadingPaths_ = false;
  int player_;
};

// Frees a chain of graphs.
void FreeGraphChain(TubeGraph*& chain);

// The content of an eaipaths or eaipthpl file in file order (node cells; paths with their node
// indices and point cells), and the planned buildings of an eaibldpl file in file order. False
// with a reason when any entry is bad (nothing is then kept).
struct TubePathsFile {
  struct Path {
    uint32_t from = 0;
    uint32_t to = 0;
    std::vector<std::pair<int32_t, int32_t>> points;
  };
  std::vector<std::pair<int32_t, int32_t>> nodes;
  std::vector<Path> paths;
};
bool ReadTubePathsFile(ChunkFileReader& reader, TubePathsFile& out, std::string* reason);
bool ReadPlannedBuildingsFile(ChunkFileReader& reader, std::vector<PlannedBuilding>& out, std::string* reason);

// The player's tubes net (the newest made for that player and not yet destroyed), or null.
TubesNet* FindTubesNet(int player);
// The game server hands a new tube piece to its owner's tubes net (without a net the piece
// keeps the creation's values alone): the 16-bit connection word arrives as int16_t and is read
// as unsigned, never sign-extended.
void PlaceTubeEntity(Entity* piece, int16_t nodeValue, int32_t netCode);

}  // namespace kvz
