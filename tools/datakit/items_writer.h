// Writers of the items net's inputs: the technology tree commands of a template (cost blocks of
// the base item, the research and the three upgrade levels, requirement expressions with "or"
// and "not" terms, name lists and the producing building's "parent"), item list files and the
// eaiitm file of a player's done items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/def_writer.h"

namespace kvz::datakit {

// One term of a requirement expression: a single name, an "or" of several names, or a "not" of
// one name.
struct RequirementTerm {
  enum Kind { kName, kOr, kNot };
  Kind kind = kName;
  std::vector<std::string> names;
};
using RequirementExpression = std::vector<RequirementTerm>;

// A cost block: seconds, then energy, water, steel and high-grade steel.
struct ItemCost {
  int seconds = 0;
  int energy = 0;
  int water = 0;
  int steel = 0;
  int highSteel = 0;
};

// The technology-tree part of a template. A block or list left empty writes nothing; index 0 of
// the arrays is the base item ("create_unit"), 1 the research ("research_unit"), 2..4 the
// upgrade levels 1..3.
struct TechTreeEntry {
  ItemCost costs[5];
  RequirementExpression conditions[5];
  std::vector<std::string> names[5];
  std::string parent;  // the class of the building that produces the unit
};
std::vector<DefNodeText> TechTreeCommands(const TechTreeEntry& entry);

// An item list file: one line per entry, "!" before a disabled name.
struct ItemListLine {
  bool disable = false;
  std::string name;
};
std::string ItemListText(const std::vector<ItemListLine>& lines, const std::string& comment = "");

}  // namespace kvz::datakit

namespace kvz::datakit {

// The demo set's small technology tree: the academy needs the headquarters, the sniper rifle is
// researched in the academy, and the Ant has a research and three upgrade levels (level 2 needs
// the sniper rifle or a headquarters, level 3 a created level-2 Ant and no pillbox). Appends the
// template's part to its commands (nothing for the other folders).
void AddDemoTechTree(std::string_view folder, std::vector<DefNodeText>& commands);

}  // namespace kvz::datakit
