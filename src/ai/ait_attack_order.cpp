// The program-wide ranking of the unit templates per attack kind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "ai/ait.h"
#include "base/log_manager.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"

namespace kvz {
namespace {

constexpr int32_t kExterminatorTypeCode = 13;
constexpr int32_t kSpiderTypeCode = 36;
constexpr int32_t kAlligatorTypeCode = 1;

struct AttackOrderState {
  AttackOrderTable table;
  bool built = false;
};

// The function-local static is built on the first call and lives as long as the program, so the
// AIT objects share one table and one built flag.
AttackOrderState& AttackOrders() {
  static AttackOrderState state;
  return state;
}

// The two factors of a template's attack values. A divisor of 0 has no quotient: the factor is
// then 1, and the template is named in the log.
struct AttackFactors {
  int64_t actionPoints = 1;
  int64_t accuracy = 1;
};

// Both factors come from whole-number division and are raised to at least 1, so a small quotient
// cannot turn an attack value into 0.
AttackFactors FactorsOf(const UnitTemplate& t) {
  AttackFactors f;
  if (t.apAttack != 0) {
    f.actionPoints = std::max<int64_t>(1, t.apTurn / t.apAttack);
  } else {
    LogTai("\n Units Attacks Order : %s has APAttack 0, factor 1", t.name.c_str());
  }
  if (t.accAttack != 0) {
    // The quotient is capped at 15 before the division by 4, so this factor runs from 1 to 3. With
    // accTotal 100 and accAttack 10 it is 10 and then 2; a quotient of 40 is cut to 15 and gives
    // 3.
    f.accuracy = std::max<int64_t>(1, std::min<int64_t>(t.accTotal / t.accAttack, 15) / 4);
  } else {
    LogTai("\n Units Attacks Order : %s has AccAttack 0, factor 1", t.name.c_str());
  }
  return f;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

const AttackOrderTable& GetAttackOrderTable() { return AttackOrders().table; }

bool AttackOrderTableBuilt() { return AttackOrders().built; }

// The state is overwritten in place, so a reference handed out by GetAttackOrderTable stays valid
// and then shows an empty table.
void ResetAttackOrderTable() { AttackOrders() = AttackOrderState{}; }

void AIT::DumpAttackOrder() {
  AttackOrderState& state = AttackOrders();
  AttackOrderTable& table = state.table;
  table = AttackOrderTable{};

  // The candidates by type code, with their factors and their scaled values per kind.
  const UnitTemplate* templates[AttackOrderTable::kRows] = {};
  int32_t scaled[AttackOrderTable::kRows][AttackOrderTable::kKinds] = {};
  int32_t ranked[AttackOrderTable::kRows][AttackOrderTable::kKinds] = {};
  for (int32_t code = 0; code < AttackOrderTable::kRows; ++code) {
    const UnitTemplate* t = FindTemplateByTypeCode(code);
    if (t == nullptr) continue;
    templates[code] = t;
    // Skipping unarmed templates before FactorsOf keeps their zero divisors out of the log. They
    // stay in templates, so the direct lookups at the end still find them.
    if (std::all_of(std::begin(t->attack), std::end(t->attack), [](int32_t a) { return a == 0; })) continue;
    const AttackFactors f = FactorsOf(*t);
    for (int k = 0; k < AttackOrderTable::kKinds; ++k) {
      // The product is formed in 64 bits and clamped afterwards, so a large value saturates
      // instead of wrapping to a negative rank.
      scaled[code][k] = Clamp32(static_cast<int64_t>(t->attack[k]) * f.actionPoints * f.accuracy);
      // This one type code competes with its unscaled attack value, while the log still prints its
      // scaled one. A logged column can therefore look out of order around it.
      ranked[code][k] = code == kExterminatorTypeCode ? t->attack[k] : scaled[code][k];
    }
  }

  // Each column: row by row the best template not yet taken (the higher type code on a tie).
  for (int k = 0; k < AttackOrderTable::kKinds; ++k) {
    bool taken[AttackOrderTable::kRows] = {};
    for (int row = 0; row < AttackOrderTable::kRows; ++row) {
      int best = -1;
      for (int code = 0; code < AttackOrderTable::kRows; ++code) {
        const UnitTemplate* t = templates[code];
        if (t == nullptr || taken[code] || t->attack[k] == 0) continue;
        if (best < 0 || ranked[code][k] >= ranked[best][k]) best = code;
      }
      // With no candidate left, the remaining rows of the column stay null.
      if (best < 0) break;
      taken[best] = true;
      table.cells[row][k] = templates[best];
    }
  }

  LogTai("\n Units Attacks Order : ");
  char cell[64];
  for (int row = 0; row < AttackOrderTable::kRows; ++row) {
    std::string text = "\n";
    for (int k = 0; k < AttackOrderTable::kKinds; ++k) {
      const UnitTemplate* t = table.cells[row][k];
      std::snprintf(cell, sizeof cell, " %-15s %4d ", t ? t->name.c_str() : "null",
                    t ? scaled[t->typeCode][k] : 0);
      text += cell;
    }
    LogTai("%s", text.c_str());
  }

  table.spider = templates[kSpiderTypeCode];
  table.alligator = templates[kAlligatorTypeCode];
  table.spare = 0;
  state.built = true;
}

}  // namespace kvz
