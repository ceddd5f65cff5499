// Fuzz target of the items net's inputs over a small technology tree: the first byte picks an
// eaiitm file (0) or a list file applied with apply_list (1) or apply_list_release (2). A refused
// file names its reason and changes nothing; after any input the available and next lists hold
// exactly the items whose flags say so, and no disabled item is available or done afresh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "economy/items_net.h"
#include "entities/unit_template.h"
#include "mission/scenario_script.h"
#include "render/chunk_file.h"

namespace {

using namespace kvz;

// The condition comes from new and nothing here deletes it; MakeTree hands each one to a template
// and runs its body once, so the number of allocations does not grow with the inputs. nameCount
// doubles as the write index without a bounds check, so a caller must not pass more names than the
// array holds.
ScenarioCondition* Term(int32_t kind, std::initializer_list<const char*> names) {
  auto* term = new ScenarioCondition;
  term->kind = kind;
  for (const char* n : names) term->names[term->nameCount++] = n;
  return term;
}

void MakeTree() {
  // The fuzzer calls the entry point many times in one process. This flag keeps the templates of
  // the first call from being added again on later ones.
  static bool made = false;
  if (made) return;
  made = true;
  UnitTemplate* tech = AddTemplate(kCategoryTechnology, "laser", "laser");
  tech->category = kCategoryTechnology;
  tech->unitResearchCost.time = 9;
  tech->researchUnitSet = {"laser"};
  UnitTemplate* tank = AddTemplate(kCategoryUnit, "tank", "tank");
  tank->category = kCategoryUnit;
  tank->buildCost.time = tank->unitResearchCost.time = 5;
  for (auto& c : tank->upgradeResearchCost) c.time = 7;
  tank->researchUnitSet = {"tank"};
  tank->researchWeaponSets[0] = {"tank_upg1"};
  tank->researchWeaponSets[1] = {"tank_upg2"};
  tank->researchWeaponSets[2] = {"tank_upg3"};
  tank->unitResearchCondition = Term(ScenarioCondition::kAnyOf, {"academy", "laser_researched"});
  tank->upgradeResearchConditions[1] = Term(ScenarioCondition::kFlagClear, {"tank_upg1_created"});
  UnitTemplate* factory = AddTemplate(kCategoryBuilding, "factory", "factory");
  factory->buildCost.time = 5;
  factory->createUnitSet = {"factory"};
  factory->producedUnits = {tank};
  UnitTemplate* academy = AddTemplate(kCategoryBuilding, "academy", "academy");
  academy->buildCost.time = 5;
  academy->createUnitSet = {"academy"};
  academy->createCondition = Term(ScenarioCondition::kFlagSet, {"factory"});
}

// Walks both index-linked lists, which end at a negative index, then compares them with the flags
// of all items. It aborts on the first mismatch.
void CheckLists(const items_net& net) {
  int listed = 0;
  for (int32_t i = net.availableHead; i >= 0; i = net.items[i].availableNext) {
    // Counting the steps also catches a cycle: with 4 items, a fifth step means that an item was
    // visited twice.
    if (net.items[i].available == 0 || ++listed > net.count()) std::abort();
  }
  int onNext = 0;
  for (int32_t i = net.nextHead; i >= 0; i = net.items[i].nextNext) {
    if (net.items[i].onNextList == 0 || ++onNext > net.count()) std::abort();
  }
  int available = 0;
  int next = 0;
  for (const ItemsNetItem& it : net.items) {
    available += it.available;
    next += it.onNextList;
    if (it.disabled != 0 && (it.available != 0 || it.onNextList != 0)) std::abort();
  }
  // The walks showed that listed items are flagged; equal totals show the converse. With three
  // items flagged and two linked, 3 != 2 aborts. This counts on flags being 0 or 1, since they are
  // summed.
  if (available != listed || next != onNext) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  MakeTree();
  items_net net;
  net.build(nullptr);
  net.set_done(0, 1);
  // For example, a first byte of 7 gives mode 1.
  const int mode = data[0] % 3;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode == 0) {
    std::vector<uint8_t> before;
    // Only the done flags are copied, so a refused load is compared on those alone.
    for (const ItemsNetItem& it : net.items) before.push_back(it.done);
    ChunkFileReader reader(rest.data(), rest.size());
    std::string reason;
    if (!net.load_from(reader, &reason)) {
      if (reason.empty()) std::abort();
      for (size_t i = 0; i < before.size(); ++i) {
        if (net.items[i].done != before[i]) std::abort();
      }
    }
  } else {
    net.read_list_text(rest);
    for (const ItemListEntry& e : net.listEntries) {
      for (unsigned char c : e.name) {
        // An entry name may hold bytes 33 to 127 only, so no spaces or control characters below
        // them.
        if (c < 33 || c > 127) std::abort();
      }
    }
    if (mode == 1) {
      net.apply_list();
    } else {
      net.apply_list_release();
    }
    // The results are dropped; running this before CheckLists means the lists are checked after
    // these calls too.
    for (int32_t i = 0; i < net.count(); ++i) net.find_next_step(i);
  }
  CheckLists(net);
  return 0;
}
