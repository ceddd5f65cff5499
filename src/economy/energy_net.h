// A player's energy net: a chain of trees, each rooted at a headquarters, whose links join the
// player's energy-net buildings that lie at most the longest rail apart. Every tick the trees
// share their producers' output (and, for the economy headquarters' tree, the player's energy
// stock) among their consumers; units and the placement overlay ask whether the net reaches a
// point.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entities/entity_id.h"
#include "world/grid_rays.h"

namespace kvz {

class Entity;
class PlayerRecord;

struct EnergyNetNode {
  int32_t x = 0;
  int32_t z = 0;
  int32_t y = 0;
  float balance = 0.0f;
  float allocation = 0.0f;
  float flow = 0.0f;
  Entity* building = nullptr;  // not owned
  EntityID id = kNoEntity;     // the building's, to tell whether it still exists
  EnergyNetNode* parent = nullptr;
  EnergyNetNode* firstChild = nullptr;
  EnergyNetNode* nextSibling = nullptr;
};

struct EnergyNetLink {
  RayHandle beam;
  EnergyNetNode* parentSide = nullptr;
  EnergyNetNode* childSide = nullptr;
  uint8_t flowDirection = 0;  // 0 towards the root, 1 away from it
};

// Link brightness of a net that was never distributed, of an unpowered tree and of a powered one.
constexpr uint8_t kLinkBrightnessNew = 2;
constexpr uint8_t kLinkBrightnessDim = 85;
constexpr uint8_t kLinkBrightnessLit = 255;
// A tree is powered while it can draw at least this much energy.
constexpr float kEnergyNetMinimumPower = 10.0f;

class EnergyNet {
 public:
  EnergyNet() = default;
  ~EnergyNet();
  EnergyNet(const EnergyNet&) = delete;
  EnergyNet& operator=(const EnergyNet&) = delete;

  // Rebuilds the chain from the player's entity list (its first entity), skipping the building
  // being removed.
  void ScanForBuildings(Entity* first);
  // Empties the chain: flags cleared, beams removed, every node and link deleted.
  void Clear();
  bool MakeConnections();
  bool Distribute(float dt, PlayerRecord* player);
  void UpdateLinkStates();
  void SetLinkBrightness(uint8_t value);

  bool IsNear(int32_t x, int32_t z, int32_t radius) const;
  bool IsWithinRailLength(int32_t x, int32_t z) const;
  Entity* FindNearestBuilding(int32_t x, int32_t z, int32_t radius, int32_t best = -1) const;
  Entity* FindNearestNodeBuilding(Entity* building) const;

  static int32_t Distance2(const EnergyNetNode& a, const EnergyNetNode& b);
  // Whether the entity takes part in an energy net (template flag 0x40, or a military HQ).
  static bool IsEnergyNetBuilding(const Entity* e);

  // The program-wide squared longest rail (set by every ScanForBuildings) and the building that
  // the economy is removing (skipped by the scans).
  static int32_t& RailLength2();
  static Entity*& RemovedBuilding();

  // Read access for the economy, the tools and the tests.
  uint8_t LinkBrightness() const { return brightness_; }
  const EnergyNetNode* Root() const { return root_; }
  const std::vector<std::unique_ptr<EnergyNetNode>>& Linked() const { return linked_; }
  const std::vector<std::unique_ptr<EnergyNetNode>>& Pending() const { return pending_; }
  const std::vector<EnergyNetLink>& Links() const { return links_; }
  const EnergyNet* Next() const { return next_.get(); }

 private:
  using NodeList = std::vector<std::unique_ptr<EnergyNetNode>>;  // head first
  void TryTheNextNet(EnergyNetNode* node);
  void CondenseFar(NodeList list);
  void AddLink(EnergyNetNode* parent, EnergyNetNode* child);
  void ComputeFlows();

  uint8_t brightness_ = kLinkBrightnessNew;
  std::vector<EnergyNetLink> links_;  // oldest first
  EnergyNetNode* root_ = nullptr;
  NodeList pending_;
  NodeList linked_;
  std::unique_ptr<EnergyNet> next_;
};

}  // namespace kvz
