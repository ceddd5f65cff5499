// The pillbox: pre-built, without a tube start, and the bunker's cargo rule.
#include "buildings/b_pillbox.h"

#include "units/cargo_rules.h"

namespace kvz {

BPillbox::BPillbox() { buildingFlags |= kBuildingPreBuilt | kBuildingNoTubes; }

BPillbox::~BPillbox() = default;

bool BPillbox::CanLoad(const UnitTemplate* cargo) { return TakesInfantryCargo(*this, cargo); }

}  // namespace kvz
