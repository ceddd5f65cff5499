// The operations a player's economy runs on its tubes net. The tubes net's own code installs the
// link that forwards them to TubesNet; until it does, the link does nothing (no tube joins a
// building, no water flows, no file is read or written), so the economy runs without tubes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kvz {

class Entity;
class PlayerRecord;
class TubesNet;
struct TubeGraph;

class TubesNetLink {
 public:
  virtual ~TubesNetLink() = default;
  virtual void ScanForBuildings(TubesNet&) {}
  virtual void LoadPaths(TubesNet&, int) {}
  virtual void LoadPlans(TubesNet&) {}
  virtual void CreateRealTubes(TubesNet&, PlayerRecord*, int) {}
  virtual void AddBuildingToPlan(TubesNet&, Entity*) {}
  virtual void AddBuilding(TubesNet&, Entity*) {}
  virtual void RemoveBuilding(TubesNet&, Entity*) {}
  virtual bool FindAIPath(TubesNet&, Entity*, PlayerRecord*) { return false; }
  virtual void LookWhoIsWithHQ(TubesNet&) {}
  virtual void DistributeWater(TubesNet&, float, PlayerRecord&) {}
  virtual bool SavePaths(TubesNet&, int) { return true; }
  virtual bool SavePlans(TubesNet&) { return true; }
  virtual void TakePath(TubesNet&, const std::vector<std::pair<int32_t, int32_t>>&) {}
  virtual void CreatePath(TubesNet&, const int32_t[4]) {}
  virtual void ClearPathMarks(TubesNet&) {}
  // The nearest point of the built tubes joined to the headquarters, from a building or from a
  // world point over a chain (null: the built tubes); false when none.
  virtual bool FindNearestConn(TubesNet&, Entity*, int32_t&, int32_t&, Entity*&) { return false; }
  virtual bool FindNearestConnAt(TubesNet&, int32_t, int32_t, int32_t&, int32_t&, Entity*&, bool) { return false; }
};

TubesNetLink& TubesLink();
// Installs the tubes net's link (not owned); null puts the do-nothing link back.
void InstallTubesNetLink(TubesNetLink* link);

}  // namespace kvz
