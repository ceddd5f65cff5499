// The unit parameter names and the upgrade table: see upgrade_table.h.
#include "entities/upgrade_table.h"

#include "base/log_manager.h"
#include "platform/sys.h"

namespace kvz {
namespace {

// Maps unit parameter ids to their names and keeps the upgrade values recorded for a template. A
// string's position in this array is its id, so the order has to match UnitParameterId in the
// header. Add stores a value as a row and also sets a bit for its parameter and level; Lookup
// tests that bit first and scans the rows only when it is set.
constexpr const char* kParameterNames[kUnitParameterRows] = {
    "",           "Sight",          "NightSight",     "Radar",          "Health",        "Speed",
    "NoiseStill", "NoiseMove",      "NoiseAttack",    "Hearing",        "UpgCost",       "APTurn",
    "APMove",     "APAttack",       "AccTotal",       "AccMove",        "AccAttack",     "AttackLight",
    "AttackHeavy", "AttackAir",     "AttackWater",    "AttackDeep",     "AttackObject",  "ExplosionLight",
    "ExplosionHeavy", "ExplosionAir", "ExplosionWater", "ExplosionDeep", "ExplosionObject", "ExplosionRange",
    "ArmorFront", "ArmorBack",      "ArmorSide",      "ArmorTop",       "ArmorBase",     "RangeMin",
    "RangeMax",   "InaccProb",      "InaccRange",     "CargoSpace",
};

}  // namespace

const char* UnitParameterName(int32_t id) {
  return id > 0 && id < kUnitParameterRows ? kParameterNames[id] : "";
}

UpgradeTable::~UpgradeTable() = default;

int32_t UpgradeTable::ParameterIdByName(std::string_view name) {
  // Row 0 is skipped, so a result of 0 can only mean that no name matched.
  for (int32_t id = 1; id < kUnitParameterRows; ++id) {
    if (platform::EqualsI(name, kParameterNames[id])) return id;
  }
  return 0;
}

bool UpgradeTable::Add(int32_t parameter, int32_t level, int32_t value) {
  if (level < 0 || level > kMaxUpgradeLevel) {
    LogGeneral("UpgradeTable: upgrade level %d of parameter %d ignored\n", level, parameter);
    return false;
  }
  // An id outside the table is filed under row 0 instead of being refused, which keeps the bitmap
  // index below in range.
  if (parameter < 0 || parameter >= kUnitParameterRows) parameter = kParamNone;
  if (!bitmap_) bitmap_ = std::make_unique<uint8_t[]>(kUnitParameterRows);
  entries_.push_back({parameter, level, value});
  // Level 3 sets 1 << 3 = 8, so levels 0 to 3 use the low four bits of the cell.
  bitmap_[parameter] = static_cast<uint8_t>(bitmap_[parameter] | (1u << level));
  return true;
}

bool UpgradeTable::Lookup(int32_t parameter, int32_t level, int32_t& value) const {
  if (!bitmap_ || parameter < 0 || parameter >= kUnitParameterRows || level < 0 || level > kMaxUpgradeLevel) {
    return false;
  }
  if ((bitmap_[parameter] & (1u << level)) == 0) return false;
  for (const Entry& entry : entries_) {
    if (entry.parameter == parameter && entry.level == level) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

void UpgradeTable::Clear() {
  entries_.clear();
  bitmap_.reset();
}

}  // namespace kvz
