// The unit parameters by id (Sight .. CargoSpace) and the per-template table of the values those
// parameters take at upgrade levels, recorded from the template keyword "upgrade".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kvz {

// Unit parameter ids; 0 is the empty row of the name table (no name gives it).
enum UnitParameterId : int32_t {
  kParamNone = 0,
  kParamSight = 1,
  kParamNightSight = 2,
  kParamRadar = 3,
  kParamHealth = 4,
  kParamUnitSpeed = 5,
  kParamNoiseStill = 6,
  kParamNoiseMove = 7,
  kParamNoiseAttack = 8,
  kParamHearing = 9,
  kParamUpgCost = 10,
  kParamAPTurn = 11,
  kParamAPMove = 12,
  kParamAPAttack = 13,
  kParamAccTotal = 14,
  kParamAccMove = 15,
  kParamAccAttack = 16,
  kParamAttackLight = 17,  // .. kParamAttackLight + 5 (AttackObject)
  kParamExplosionLight = 23,  // .. + 5 (ExplosionObject)
  kParamExplosionRange = 29,
  kParamArmorFront = 30,
  kParamArmorBack = 31,
  kParamArmorSide = 32,
  kParamArmorTop = 33,
  kParamArmorBase = 34,
  kParamRangeMin = 35,
  kParamRangeMax = 36,
  kParamInaccProb = 37,
  kParamInaccRange = 38,
  kParamCargoSpace = 39,
};
constexpr int32_t kUnitParameterRows = 40;
// Upgrade levels that exist.
constexpr int32_t kMaxUpgradeLevel = 3;

// The parameter name of an id ("" for 0 and ids outside the table).
const char* UnitParameterName(int32_t id);

class UpgradeTable {
 public:
  struct Entry {
    int32_t parameter;
    int32_t level;
    int32_t value;
  };

  UpgradeTable() = default;
  virtual ~UpgradeTable();
  UpgradeTable(const UpgradeTable&) = delete;
  UpgradeTable& operator=(const UpgradeTable&) = delete;
  UpgradeTable(UpgradeTable&&) = default;
  UpgradeTable& operator=(UpgradeTable&&) = default;

  // The id of the row whose name equals `name` without regard to case; 0 when none does.
  static int32_t ParameterIdByName(std::string_view name);

  // Records a value. Levels outside 0..3 do not exist (a bit of the level bitmap could not hold
  // them) and are refused with a log line; false then. Adding the same id and level twice keeps
  // both rows, and lookups find the first.
  bool Add(int32_t parameter, int32_t level, int32_t value);
  // The value of the first row for the id and level; false when there is none.
  bool Lookup(int32_t parameter, int32_t level, int32_t& value) const;

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const std::vector<Entry>& Entries() const { return entries_; }
  bool HasBitmap() const { return bitmap_ != nullptr; }
  // Frees the rows and the bitmap.
  void Clear();

 private:
  std::unique_ptr<uint8_t[]> bitmap_;  // kUnitParameterRows cells, bit L for level L
  std::vector<Entry> entries_;
};

}  // namespace kvz
