// The items net: building it over the template lists, its state machine (done, available, next)
// and its queries. Items are never removed; the net is rebuilt at every mission load. The item
// table grows with the templates (no fixed limit).
#include "economy/items_net.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "base/log_manager.h"
#include "buildings/b_academy.h"
#include "economy/player_economy.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/scenario_condition.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

namespace kvz {

namespace {

// The Name() methods return a reference, so their empty answer needs a string that outlives the
// call.
const std::string kNoName;

// The casts keep bytes above 127 from reaching std::tolower as negative values, for which its
// behaviour is undefined.
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  const std::string_view end = s.substr(s.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(tail[i]))) {
      return false;
    }
  }
  return true;
}

// <name>"_upg"<one character>"_created" loses "_created"; true when the cut applied.
bool CutUpgradeCreated(std::string_view& name) {
  // 13 is the length of "_upg1_created": four for "_upg", one for the level, eight for "_created".
  // So "tank_upg1_created" becomes "tank_upg1".
  if (name.size() < 13 || !EndsWithNoCase(name, "_created")) return false;
  const std::string_view upg = name.substr(name.size() - 13, 4);
  if (!EndsWithNoCase(upg, "_upg")) return false;
  name.remove_suffix(8);
  return true;
}

// A name that ends with "_researched" loses it.
std::string_view CutResearched(std::string_view name) {
  // The ending has 11 characters, and the minimum of 13 asks for two more before it:
  // "tank_researched" becomes "tank", while "a_researched" stays whole.
  if (name.size() >= 13 && EndsWithNoCase(name, "_researched")) name.remove_suffix(11);
  return name;
}

// This order fixes the item numbers and, in build, the order in which the matches of a name are
// found.
constexpr int32_t kCategoryOrder[3] = {kCategoryBuilding, kCategoryUnit, kCategoryTechnology};

bool IsBaseKind(int32_t kind) { return kind == kItemBuilding || kind == kItemUnit; }
// Relies on the research kind and the three upgrade kinds having consecutive values;
// get_upgrade_level and build calculate with them in the same way.
bool IsResearchKind(int32_t kind) { return kind >= kItemResearch && kind <= kItemUpgrade3; }

// A cost without time stands for a step the template does not have, and build makes no item for
// it.
bool HasTime(const TimeCost& cost) { return ScaleTimeForMultiplayer(cost) != 0; }

}  // namespace

const std::string& ItemRequirement::Name() const {
  // build fills term and nameIndex right after add_requirement has inserted the requirement. The
  // result is the full name from the condition, endings included, and Mark compares list-file
  // names with that.
  if (term == nullptr || nameIndex < 0 || nameIndex >= term->nameCount) return kNoName;
  return term->names[nameIndex];
}

const std::string& ItemsNetItem::Name() const {
  // Building and unit items get no name list in build, so a list-file line cannot match them by
  // their own name, only through the requirements in their groups.
  return nameList != nullptr && !nameList->empty() ? nameList->front() : kNoName;
}

// ---------------------------------------------------------------- queries

int32_t items_net::kind_of_list(int32_t category) {
  switch (category) {
    case kCategoryBuilding: return kItemBuilding;
    case kCategoryUnit: return kItemUnit;
    case kCategoryTechnology: return kItemTechnologyBase;
    default: return 0;
  }
}

int32_t items_net::FirstItemOf(const UnitTemplate* t) const {
  auto found = firstItems_.find(t);
  return found != firstItems_.end() ? found->second : -1;
}

int32_t items_net::index_of(const UnitTemplate* t, int32_t kind) const {
  // A template's items form a chain in the order of their making, and FirstItemOf gives its start;
  // -1 ends it.
  for (int32_t i = FirstItemOf(t); i >= 0; i = items[i].chainNext) {
    if (items[i].kind == kind) return i;
  }
  return -1;
}

bool items_net::is_available(const UnitTemplate* t, int32_t kind) const {
  const int32_t i = index_of(t, kind);
  return i >= 0 && items[i].available != 0;
}

bool items_net::is_done(const UnitTemplate* t, int32_t kind) const {
  const int32_t i = index_of(t, kind);
  return i >= 0 && items[i].done != 0;
}

int32_t items_net::get_top_kind(const UnitTemplate* t) const {
  int32_t top = -1;
  for (int32_t i = FirstItemOf(t); i >= 0; i = items[i].chainNext) {
    if (items[i].available != 0) top = std::max(top, items[i].kind);
  }
  // The filter comes after the maximum: when the highest available kind is not a research kind,
  // the answer is -1 and lower kinds are not tried.
  return IsResearchKind(top) ? top : -1;
}

int32_t items_net::get_top_next_kind(const UnitTemplate* t) const {
  int32_t top = -1;
  for (int32_t i = FirstItemOf(t); i >= 0; i = items[i].chainNext) {
    if (items[i].onNextList != 0) top = std::max(top, items[i].kind);
  }
  return IsResearchKind(top) ? top : -1;
}

int32_t items_net::get_top_done_kind(const UnitTemplate* t) const {
  int32_t top = -1;
  for (int32_t i = FirstItemOf(t); i >= 0; i = items[i].chainNext) {
    if (items[i].done != 0) top = std::max(top, items[i].kind);
  }
  // Not filtered, so a template with just its building or unit item done returns that base kind;
  // get_upgrade_level sorts it out.
  return top;
}

int32_t items_net::get_upgrade_level(const UnitTemplate* t) const {
  const int32_t top = get_top_done_kind(t);
  // The difference is the level: kItemUpgrade2 gives 2. Done research or a done base item without
  // upgrades gives 0.
  return top >= kItemUpgrade1 && top <= kItemUpgrade3 ? top - kItemResearch : 0;
}

// ---------------------------------------------------------------- requirement tests

bool items_net::Met(const ItemRequirement& r) const {
  if (r.item < 0) return false;
  const ItemsNetItem& it = items[r.item];
  // With created set, finished research is not enough: set_done must also have marked the item
  // because a unit of its template was made while it was done.
  return it.done != 0 && (r.created == 0 || it.created != 0);
}

bool items_net::Reachable(const ItemRequirement& r) const {
  if (r.item < 0) return false;
  const ItemsNetItem& it = items[r.item];
  // Looser than Met: an available item counts as if it were done, which is how the next list sees
  // one step ahead. The created mark is still demanded.
  return (it.done != 0 || it.available != 0) && (r.created == 0 || it.created != 0);
}

bool items_net::GroupResult(const ItemRequirementGroup& group, GroupTest test) const {
  // A group none of whose names was found fails, so its item stays blocked; if the group is
  // negated, GroupSatisfied turns this into a pass.
  if (group.requirements.empty()) return false;
  const ItemRequirement& first = group.requirements.front();
  if (test == GroupTest::kAvailability) {
    // The front requirement's marks decide for the whole group. add_requirement inserts at the
    // front, so that is the one added last. The next-list test looks at allowed alone, and the
    // step test at neither mark.
    if (first.allowed != 0) return true;
    if (first.disabled != 0) return false;
  } else if (test == GroupTest::kNextList) {
    if (first.allowed != 0) return true;
  }
  // The requirements of a group are alternatives, so one is enough; the callers demand that the
  // groups hold together.
  for (const ItemRequirement& r : group.requirements) {
    if (test == GroupTest::kNextList ? Reachable(r) : Met(r)) return true;
  }
  return false;
}

bool items_net::GroupSatisfied(const ItemRequirementGroup& group, GroupTest test) const {
  return GroupResult(group, test) != (group.negated != 0);
}

// ---------------------------------------------------------------- building

void items_net::clear() {
  for (ItemsNetItem& it : items) {
    it.groups.clear();
    it.dependents.clear();
  }
  // The list entries go too, so list files have to be read after build, not before it.
  listEntries.clear();
  availableHead = -1;
  nextHead = -1;
}

void items_net::add_requirement(int32_t item, const UnitTemplate* u, int32_t kind, uint8_t created) {
  int32_t r = FirstItemOf(u);
  if (r < 0) {
    LogEai("           !!! nobody in items net has ptr to template : %s\n", u->name.c_str());
    return;
  }
  while (r >= 0 && items[r].kind != kind) r = items[r].chainNext;
  if (r < 0) {
    LogEai("           !!! nobody in items net has ptr to template : %s  of typ : %d\n", u->name.c_str(), kind);
    return;
  }
  ItemsNetItem& it = items[item];
  // build puts the group in place beforehand; this covers an item that has none yet.
  if (it.groups.empty()) it.groups.emplace_back();
  ItemRequirement req;
  req.created = created;
  req.item = r;
  it.groups.front().requirements.insert(it.groups.front().requirements.begin(), req);
  // The backward link lets set_done and set_available find the items to refresh when this one
  // changes.
  items[r].dependents.insert(items[r].dependents.begin(), ItemDependentLink{item, created});
}

void items_net::build(PlayerRecord*) {
  clear();
  items.clear();
  firstItems_.clear();
  // 2. Items, template by template: research, base, upgrades 1 to 3.
  std::unordered_map<const UnitTemplate*, int32_t>& firstItem = firstItems_;
  for (int32_t category : kCategoryOrder) {
    const int32_t listKind = kind_of_list(category);
    for (const UnitTemplate* t = TemplateListHead(category); t != nullptr; t = t->next) {
      int32_t previous = -1;
      // Links the new item behind the template's previous one. Everything is passed on by index,
      // because push_back may move the table and leave references dangling.
      auto make = [&](int32_t kind) {
        ItemsNetItem it;
        it.kind = kind;
        it.unitTemplate = t;
        items.push_back(std::move(it));
        const int32_t index = count() - 1;
        if (previous >= 0) items[previous].chainNext = index;
        if (previous < 0) firstItem.emplace(t, index);
        previous = index;
        return index;
      };
      int32_t research = -1;
      int32_t base = -1;
      if (HasTime(t->unitResearchCost)) {
        research = make(kItemResearch);
        items[research].chainRoot = research;
      }
      // Technologies get no base item, just research and upgrades.
      if (category != kCategoryTechnology && HasTime(t->buildCost)) {
        base = make(listKind);
        items[base].prerequisite = research;
        items[base].chainRoot = research >= 0 ? research : base;
      }
      // Upgrades share the chain root with the base item, so release_prerequisites can walk from
      // there to the base item.
      const int32_t root = research >= 0 ? research : base;
      int32_t level = -1;
      for (int k = 0; k < 3; ++k) {
        // The first level without a time ends the upgrades: with times for levels 1 and 3 alone,
        // just level 1 gets an item.
        if (!HasTime(t->upgradeResearchCost[k])) break;
        const int32_t item = make(kItemUpgrade1 + k);
        // Level 1 waits for the research, or for nothing if there is none, and a later level for
        // the one before. With research 10 and unit 11, level 1 is item 12 with prerequisite 10,
        // and level 2 is item 13 with prerequisite 12.
        items[item].prerequisite = k == 0 ? research : level;
        items[item].chainRoot = root;
        level = item;
      }
    }
  }
  // 3. Requirements. Every list name after the researched cut, with the templates' lists in
  // search order, so that a key finds its matches in the order of the search.
  struct Match {
    const UnitTemplate* u;
    int32_t list;  // 0 create_unit_set, 1 research_unit_set, 2..4 the weapon sets
  };
  // The keys are views into the templates' own strings, so the template lists must not change
  // while the map is in use.
  std::unordered_map<std::string_view, std::vector<Match>> names;
  for (int32_t category : kCategoryOrder) {
    for (const UnitTemplate* u = TemplateListHead(category); u != nullptr; u = u->next) {
      const std::vector<std::string>* lists[5] = {&u->createUnitSet, &u->researchUnitSet, &u->researchWeaponSets[0],
                                                  &u->researchWeaponSets[1], &u->researchWeaponSets[2]};
      for (int32_t l = 0; l < 5; ++l) {
        for (const std::string& n : *lists[l]) names[CutResearched(n)].push_back({u, l});
      }
    }
  }
  for (int32_t category : kCategoryOrder) {
    for (const UnitTemplate* t = TemplateListHead(category); t != nullptr; t = t->next) {
      auto first = firstItem.find(t);
      if (first == firstItem.end()) continue;
      for (int32_t i = first->second; i >= 0; i = items[i].chainNext) {
        const int32_t kind = items[i].kind;
        const ScenarioCondition* expression = nullptr;
        const std::vector<std::string>* nameList = nullptr;
        if (kind == kItemResearch) {
          expression = t->unitResearchCondition;
          nameList = &t->researchUnitSet;
        } else if (kind >= kItemUpgrade1 && kind <= kItemUpgrade3) {
          expression = t->upgradeResearchConditions[kind - kItemUpgrade1];
          nameList = &t->researchWeaponSets[kind - kItemUpgrade1];
        } else {
          expression = t->createCondition;
        }
        items[i].nameList = nameList;
        // Each term of the condition becomes one group, and the item needs them together.
        for (const ScenarioCondition* term = expression; term != nullptr; term = term->next) {
          ItemRequirementGroup group;
          group.negated = term->kind == ScenarioCondition::kFlagClear ? 1 : 0;
          // The new group goes to the front because add_requirement fills the front group;
          // inserted elsewhere, the requirements would land in the wrong term.
          items[i].groups.insert(items[i].groups.begin(), std::move(group));
          for (int32_t n = 0; n < term->nameCount && n < ScenarioCondition::kMaxNames; ++n) {
            std::string_view key = term->names[n];
            // The created ending is tried first, and the researched one only if that did not
            // apply, so a name loses at most one ending.
            const uint8_t created = CutUpgradeCreated(key) ? 1 : 0;
            if (created == 0) key = CutResearched(key);
            auto found = names.find(key);
            if (found != names.end()) {
              for (const Match& m : found->second) {
                // List 0 asks for the template's own building or unit; lists 1 to 4 map onto
                // research and upgrades 1 to 3, so list 3 gives kItemResearch + 2, the second
                // upgrade.
                const int32_t want = m.list == 0 ? kind_of_list(m.u->category) : kItemResearch + m.list - 1;
                // The created mark is set when a unit is done, so a building's upgrade could not
                // earn it; for buildings and for plain existence the flag is dropped.
                const uint8_t flag = m.list == 0 || m.u->category == kCategoryBuilding ? 0 : created;
                const size_t before = items[i].groups.front().requirements.size();
                add_requirement(i, m.u, want, flag);
                // add_requirement returns without inserting when the template has no item of that
                // kind. The grown size shows that the front requirement is the new one and may be
                // given its name.
                if (items[i].groups.front().requirements.size() > before) {
                  ItemRequirement& added = items[i].groups.front().requirements.front();
                  added.term = term;
                  added.nameIndex = n;
                }
              }
            }
            // Looks at the group as a whole: once an earlier name has given a requirement, a later
            // name without a match is not logged.
            if (items[i].groups.front().requirements.empty()) {
              LogEai("           !!! items_net : cannot find string : %.*s requested by : %s\n",
                     static_cast<int>(key.size()), key.data(), t->name.c_str());
            }
          }
        }
      }
    }
  }
  // 4. Producers.
  for (int32_t b = 0; b < count(); ++b) {
    if (items[b].kind != kItemBuilding) continue;
    for (const UnitTemplate* p : items[b].unitTemplate->producedUnits) {
      auto first = firstItem.find(p);
      if (first == firstItem.end()) continue;
      int32_t u = first->second;
      while (u >= 0 && items[u].kind != kItemUnit) u = items[u].chainNext;
      // Templates without a unit item are passed over. So is a unit that already heads this
      // building's list, because linking it again would make it its own successor and the walks
      // over nextProduced would not end.
      if (u < 0 || items[b].firstProduced == u) continue;
      items[u].producer = b;
      items[u].nextProduced = items[b].firstProduced;
      items[b].firstProduced = u;
    }
  }
  // 5. Every item's availability from the links just made.
  for (int32_t i = 0; i < count(); ++i) update_availability(i);
}

void items_net::mark_existing_entities(PlayerRecord* player) {
  for (Entity* e = player != nullptr ? player->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
    const UnitTemplate* t = e->unitTemplate;
    if (t == nullptr) continue;
    // Only the base item is marked. Through set_done, a unit also puts the created mark on those
    // later items of its chain that are done by then, so finished research should be loaded first.
    if (t->category == kCategoryBuilding) set_done_by_template(t, kItemBuilding, 1);
    if (t->category == kCategoryUnit) set_done_by_template(t, kItemUnit, 1);
  }
}

// ---------------------------------------------------------------- the state machine

// The items after i's chain next whose prerequisite is i, from `after` on: the first upgrade
// level of a template with both research and base item waits for the research, which the chain
// walk to the next item (the base item) does not reach.
int32_t items_net::LaterFollower(int32_t i, int32_t after) const {
  // The first call skips the direct successor, which the callers refresh themselves. With research
  // 10, unit 11 and upgrade 12, LaterFollower(10) passes 11 and returns 12; the next call goes on
  // behind 12.
  int32_t c = after >= 0 ? items[after].chainNext : items[i].chainNext;
  if (after < 0 && c >= 0) c = items[c].chainNext;
  for (; c >= 0; c = items[c].chainNext) {
    if (items[c].prerequisite == i) return c;
  }
  return -1;
}

void items_net::set_done_by_template(const UnitTemplate* t, int32_t kind, uint8_t value) {
  for (int32_t i = FirstItemOf(t); i >= 0; i = items[i].chainNext) {
    if (items[i].kind == kind) set_done(i, value);
  }
}

void items_net::update_availability(int32_t i) {
  if (i < 0 || i >= count()) return;
  const ItemsNetItem& it = items[i];
  bool ok = true;
  for (const ItemRequirementGroup& g : it.groups) {
    if (!GroupSatisfied(g, GroupTest::kAvailability)) {
      ok = false;
      break;
    }
  }
  // A list file's allowed mark can stand in for a done prerequisite, but not for the producer
  // tested next, which has to be done.
  if (ok && it.prerequisite >= 0) ok = items[it.prerequisite].done != 0 || items[it.prerequisite].allowed != 0;
  if (ok && it.producer >= 0) ok = items[it.producer].done != 0;
  // Research is over once done and leaves the available state, while buildings and units can be
  // made again and keep it.
  const bool available = it.disabled == 0 && ok && (it.done == 0 || IsBaseKind(it.kind));
  set_available(i, available ? 1 : 0);
}

void items_net::update_next_state(int32_t i) {
  if (i < 0 || i >= count()) return;
  ItemsNetItem& it = items[i];
  bool ok = true;
  for (const ItemRequirementGroup& g : it.groups) {
    if (!GroupSatisfied(g, GroupTest::kNextList)) {
      ok = false;
      break;
    }
  }
  // A prerequisite that is merely available is enough here: the next list holds items that are not
  // available yet but whose needs are met or within reach.
  if (ok && it.prerequisite >= 0) {
    const ItemsNetItem& p = items[it.prerequisite];
    ok = p.done != 0 || p.available != 0 || p.allowed != 0;
  }
  if (ok && it.producer >= 0) ok = items[it.producer].done != 0;
  // Done, available and disabled items are kept off the list, so an item is on the next list or
  // the available list, not both.
  const bool wanted = it.disabled == 0 && ok && it.done == 0 && it.available == 0;
  if (wanted && it.onNextList == 0) {
    it.nextPrev = -1;
    it.nextNext = nextHead;
    if (nextHead >= 0) items[nextHead].nextPrev = i;
    nextHead = i;
    it.onNextList = 1;
  } else if (!wanted && it.onNextList != 0) {
    // Unlinks from the doubly linked list; an item without a predecessor is the head, so the head
    // moves on instead.
    if (it.nextPrev >= 0) items[it.nextPrev].nextNext = it.nextNext;
    else nextHead = it.nextNext;
    if (it.nextNext >= 0) items[it.nextNext].nextPrev = it.nextPrev;
    it.nextNext = it.nextPrev = -1;
    it.onNextList = 0;
  }
}

void items_net::set_available(int32_t i, uint8_t v) {
  if (i < 0 || i >= count()) return;
  ItemsNetItem& it = items[i];
  if (it.disabled != 0) v = 0;
  // The list is touched only when the state changes; linking an item that is already in would
  // break its neighbours' links.
  if (v != 0 && it.available == 0) {
    it.availablePrev = -1;
    it.availableNext = availableHead;
    if (availableHead >= 0) items[availableHead].availablePrev = i;
    availableHead = i;
  } else if (v == 0 && it.available != 0) {
    if (it.availablePrev >= 0) items[it.availablePrev].availableNext = it.availableNext;
    else availableHead = it.availableNext;
    if (it.availableNext >= 0) items[it.availableNext].availablePrev = it.availablePrev;
    it.availableNext = it.availablePrev = -1;
  }
  it.available = v != 0 ? 1 : 0;
  // Runs even if the flag kept its value, since the done, disabled or allowed marks behind the
  // next state may have changed.
  update_next_state(i);
  // Reachable reads the available flag, so the items that depend on this one may join or leave the
  // next list. update_next_state does not spread further, which keeps this from recursing.
  for (size_t d = 0; d < items[i].dependents.size(); ++d) update_next_state(items[i].dependents[d].item);
  update_next_state(items[i].chainNext);
  for (int32_t f = LaterFollower(i); f >= 0; f = LaterFollower(i, f)) update_next_state(f);
  for (int32_t p = items[i].firstProduced; p >= 0; p = items[p].nextProduced) update_next_state(p);
}

void items_net::set_done(int32_t i, uint8_t v) {
  if (i < 0 || i >= count()) return;
  // A disabled item cannot become done; the call then works like one that takes the done flag
  // back.
  if (items[i].disabled != 0) v = 0;
  items[i].done = v != 0 ? 1 : 0;
  // Finished research has to leave the available list. For a base item being done changes nothing
  // about its own availability, so it needs no such step.
  if (v != 0 && !IsBaseKind(items[i].kind)) {
    set_available(i, 0);
  } else if (v == 0) {
    update_availability(i);
    update_next_state(i);
  }
  for (size_t d = 0; d < items[i].dependents.size(); ++d) {
    const int32_t dep = items[i].dependents[d].item;
    update_availability(dep);
    update_next_state(dep);
  }
  const int32_t next = items[i].chainNext;
  if (next >= 0) {
    // Making a unit confirms the upgrades done so far. With unit 11, upgrade 12 done and 13 not,
    // items 11 and 12 get the created mark; 13 gets it when another unit is marked after its
    // research. The mark is not taken back when v is 0.
    if (v != 0 && items[i].kind == kItemUnit) {
      for (int32_t c = i; c >= 0; c = items[c].chainNext) {
        if (items[c].done == 0) continue;
        items[c].created = 1;
        // Met reads the created mark, so the items waiting for this one have to be tested again.
        for (size_t d = 0; d < items[c].dependents.size(); ++d) {
          const int32_t dep = items[c].dependents[d].item;
          update_availability(dep);
          update_next_state(dep);
        }
      }
    }
    update_availability(next);
    update_next_state(next);
    for (int32_t f = LaterFollower(i); f >= 0; f = LaterFollower(i, f)) {
      update_availability(f);
      update_next_state(f);
    }
  }
  // A unit needs its producer done, so a finished or lost building opens or closes its units here.
  for (int32_t p = items[i].firstProduced; p >= 0; p = items[p].nextProduced) {
    update_availability(p);
    update_next_state(p);
  }
}

// ---------------------------------------------------------------- list-file marks

// mode 0 enable, 1 disable, 2 undisable.
void items_net::Mark(std::string_view name, int mode) {
  // An empty name (a line of only "!") matches nothing.
  if (name.empty()) return;
  // Goes through the whole table, since one name can belong to several items and to requirements
  // of others. The comparison is exact, with case and endings.
  for (int32_t i = 0; i < count(); ++i) {
    if (items[i].Name() == name) {
      if (mode == 0) {
        items[i].disabled = 0;
        items[i].allowed = 1;
      } else if (mode == 1) {
        items[i].allowed = 0;
        items[i].disabled = 1;
      } else {
        // Unlike mode 0, this leaves allowed alone, so the item still has to meet its
        // requirements; in exchange, the disabled things it depends on are released as well.
        items[i].disabled = 0;
        release_prerequisites(i);
      }
      update_availability(i);
    }
    for (ItemRequirementGroup& g : items[i].groups) {
      for (ItemRequirement& r : g.requirements) {
        if (r.Name() != name) continue;
        if (mode == 0) {
          r.disabled = 0;
          r.allowed = 1;
        } else if (mode == 1) {
          r.allowed = 0;
          r.disabled = 1;
        } else {
          r.disabled = 0;
        }
        // The marks on a requirement belong to the item that holds it, so that item is refreshed,
        // not the required one.
        update_availability(i);
      }
    }
  }
}

void items_net::enable(std::string_view name) { Mark(name, 0); }
void items_net::disable(std::string_view name) { Mark(name, 1); }
void items_net::undisable(std::string_view name) { Mark(name, 2); }

void items_net::release_prerequisites(int32_t i) {
  if (i < 0 || i >= count()) return;
  auto release = [this](int32_t item) {
    // Cleared before the recursion: the walk skips links whose marks are already lifted, so
    // requirements that lead back to this item come to an end.
    items[item].disabled = 0;
    release_prerequisites(item);
    update_availability(item);
  };
  const int32_t kind = items[i].kind;
  // An upgrade has no link to its template's base item, yet is of no use while that is disabled,
  // so the base item is looked up along the chain.
  if (kind >= kItemUpgrade1 && kind <= kItemUpgrade3) {
    for (int32_t c = items[i].chainRoot; c >= 0; c = items[c].chainNext) {
      if (IsBaseKind(items[c].kind) && items[c].disabled != 0) release(c);
    }
  }
  for (size_t g = 0; g < items[i].groups.size(); ++g) {
    for (size_t k = 0; k < items[i].groups[g].requirements.size(); ++k) {
      ItemRequirement& r = items[i].groups[g].requirements[k];
      // The disabling can sit on the requirement, on the required item or on both; either one is
      // reason to release the pair.
      if (r.disabled == 0 && (r.item < 0 || items[r.item].disabled == 0)) continue;
      r.disabled = 0;
      if (r.item >= 0) release(r.item);
    }
  }
  const int32_t prerequisite = items[i].prerequisite;
  if (prerequisite >= 0 && items[prerequisite].disabled != 0) release(prerequisite);
  const int32_t producer = items[i].producer;
  if (producer >= 0 && items[producer].disabled != 0) release(producer);
}

// ---------------------------------------------------------------- research and steps

void items_net::queue_prerequisite_research(const UnitTemplate* t, Entity* academy) {
  if (academy == nullptr || academy->state == nullptr) return;
  // Takes the first item of this template on the next list. A template whose items are all
  // available, done or out of reach is not found, and nothing is ordered.
  int32_t i = nextHead;
  while (i >= 0 && items[i].unitTemplate != t) i = items[i].nextNext;
  if (i < 0 || !IsResearchKind(items[i].kind)) return;
  const int owner = academy->Owner();
  auto order = [&](const UnitTemplate* wanted) {
    // Avoids a second order when two groups, or a group and the prerequisite, lead to the same
    // template, or when it was queued before.
    if (BAcademy::IsInResearchQueue(owner, wanted)) return;
    academy->state->AddProductionOrder(const_cast<UnitTemplate*>(wanted), 1);
  };
  for (const ItemRequirementGroup& g : items[i].groups) {
    if (g.requirements.empty() || g.requirements.front().allowed != 0) continue;
    for (const ItemRequirement& r : g.requirements) {
      // A requirement with the created flag needs a new unit, which research alone cannot supply.
      if (r.created != 0 || r.item < 0) continue;
      const ItemsNetItem& req = items[r.item];
      if (req.done != 0 || req.disabled != 0 || req.available == 0 || !IsResearchKind(req.kind)) continue;
      order(req.unitTemplate);
      // The requirements are alternatives, so one order for the group is enough.
      break;
    }
  }
  const int32_t p = items[i].prerequisite;
  if (p >= 0) {
    const ItemsNetItem& pre = items[p];
    // An allowed prerequisite does not hold the item back, so researching it is not called for.
    if (pre.done == 0 && pre.available != 0 && pre.allowed == 0 && IsResearchKind(pre.kind)) order(pre.unitTemplate);
  }
}

int32_t items_net::find_next_step(int32_t a) const {
  // Every step moves to another item; more steps than items means the requirements loop.
  for (int32_t steps = 0; steps <= count(); ++steps) {
    if (a < 0 || a >= count()) return -1;
    const ItemsNetItem& it = items[a];
    if (it.available != 0) return a;
    int32_t next = -1;
    bool allSatisfied = true;
    for (const ItemRequirementGroup& g : it.groups) {
      const bool result = GroupResult(g, GroupTest::kStep);
      if (g.negated != 0) {
        // A negated group whose condition holds cannot be undone by producing something, so there
        // is no step to give.
        if (result) return -1;
        continue;
      }
      if (result) continue;
      allSatisfied = false;
      // The cheapest requirement that can be met by producing its item.
      const ItemRequirement* best = nullptr;
      for (const ItemRequirement& r : g.requirements) {
        // Leaves out requirements that wait for a created mark; the second search takes them if
        // nothing else is left. At equal prices the earlier requirement stays.
        if (r.item < 0 || (r.created != 0 && items[r.item].created == 0)) continue;
        if (best == nullptr || items[r.item].price < items[best->item].price) best = &r;
      }
      if (best != nullptr) {
        next = best->item;
        // Only the first unmet group is followed. The others come up in a later call, once this
        // one is met.
        break;
      }
      for (const ItemRequirement& r : g.requirements) {
        if (r.item < 0 || r.created == 0 || items[r.item].created != 0) continue;
        if (best == nullptr || items[r.item].price < items[best->item].price) best = &r;
      }
      if (best == nullptr) return -1;
      next = best->item;
      if (items[next].done != 0) {
        // The upgrade is researched; a unit of the type must be created after it.
        const UnitTemplate* t = items[next].unitTemplate;
        // The chain links lead forward only, so this goes back by index: a template's items lie
        // next to each other, with the unit before its upgrades. For upgrade 12 of unit 11 it
        // stops at 11; meeting another template means there is no unit item.
        while (next > 0 && items[next].kind != kItemUnit) {
          --next;
          if (items[next].unitTemplate != t) return -1;
        }
        if (items[next].kind != kItemUnit) return -1;
      }
      break;
    }
    if (allSatisfied) {
      // The groups hold, so what blocks the item is its prerequisite or its producer. The
      // prerequisite goes first; if neither is open, as for research already done, there is no
      // step.
      if (it.prerequisite >= 0 && items[it.prerequisite].done == 0) {
        next = it.prerequisite;
      } else if (it.producer < 0 || items[it.producer].done != 0) {
        LogEai("           !!! this couldn't happen...\n");
        return -1;
      } else {
        next = it.producer;
      }
    }
    a = next;
  }
  return -1;
}

// ---------------------------------------------------------------- the players' nets

items_net* ItemsNetOf(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  // The economy keeps ownership; the pointer is valid only as long as its net exists.
  return record != nullptr && record->economy != nullptr ? record->economy->itemsNet.get() : nullptr;
}

int ItemsNetUpgradeLevel(const Entity* entity) {
  if (entity == nullptr || entity->state == nullptr) return 0;
  const items_net* net = ItemsNetOf(entity->Owner());
  return net != nullptr ? net->get_upgrade_level(entity->unitTemplate) : 0;
}

}  // namespace kvz
