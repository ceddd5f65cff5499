// The terrain tile under a building and its two deposits (iron first, aldinium second): the
// mines take from it and the economy's reactions ask whether any deposit is left.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;
struct GridCluster;

struct DepositTile {
  GridCluster* cluster = nullptr;  // null outside every loaded cluster
  int column = 0;
  int row = 0;

  // The tile under the entity's integer position.
  static DepositTile Under(const Entity* entity);
  float Iron() const;
  float Aldinium() const;
  void SetIron(float value);
  void SetAldinium(float value);
};

}  // namespace kvz
