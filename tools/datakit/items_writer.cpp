/*
 * Turns a technology tree entry into template commands and a list of items into text.
 * TechTreeCommands walks the five levels of an entry and pairs each index with the key tables
 * below, so the tables and the entry's arrays must keep one order. Requirement terms become a flat
 * run of values on the way. AddDemoTechTree fills an entry from a folder name and sends it through
 * the same path, appending the result to the caller's commands.
 */
#include "datakit/items_writer.h"

#include "datakit/chunk_writer.h"

namespace kvz::datakit {

namespace {

using V = DefValue;

constexpr const char* kCostKeys[5] = {"create_unit", "research_unit", "research_upg1", "research_upg2", "research_upg3"};
constexpr const char* kConditionKeys[5] = {"create_cond", "research_unitcond", "research_upg1cond", "research_upg2cond",
                                           "research_upg3cond"};
constexpr const char* kNameKeys[5] = {"create_unit_set", "research_unit_set", "research_weap1_set", "research_weap2_set",
                                      "research_weap3_set"};

// Bare names are written one after another, while a group is a keyword, a bracket, its names with
// commas between them, and a closing bracket. The Ant's level 3 upgrade condition gives seven
// values: or ( "sniperrifle_researched" , "hq" ).
std::vector<DefValue> ExpressionValues(const RequirementExpression& expression) {
  std::vector<DefValue> out;
  for (const RequirementTerm& term : expression) {
    if (term.kind == RequirementTerm::kName) {
      for (const std::string& name : term.names) out.push_back(V::Str(name));
      continue;
    }
    // Keywords, brackets and commas go out as Word values and names as Str values, which keeps the
    // two kinds apart.
    out.push_back(V::Word(term.kind == RequirementTerm::kOr ? "or" : "not"));
    out.push_back(V::Word("("));
    for (size_t i = 0; i < term.names.size(); ++i) {
      if (i > 0) out.push_back(V::Word(","));
      out.push_back(V::Str(term.names[i]));
    }
    out.push_back(V::Word(")"));
  }
  return out;
}

}  // namespace

std::vector<DefNodeText> TechTreeCommands(const TechTreeEntry& entry) {
  std::vector<DefNodeText> out;
  for (int k = 0; k < 5; ++k) {
    const ItemCost& c = entry.costs[k];
    // The seconds decide alone whether a cost block is written: with 0 seconds the other four
    // amounts are not output.
    if (c.seconds != 0) {
      out.push_back(DefCmd(kCostKeys[k], {V::Float(c.seconds), V::Float(c.energy), V::Float(c.water), V::Float(c.steel),
                                          V::Float(c.highSteel)}));
    }
    if (!entry.conditions[k].empty()) out.push_back(DefCmd(kConditionKeys[k], ExpressionValues(entry.conditions[k])));
    if (!entry.names[k].empty()) {
      std::vector<DefValue> names;
      for (const std::string& n : entry.names[k]) names.push_back(V::Str(n));
      out.push_back(DefCmd(kNameKeys[k], std::move(names)));
    }
  }
  if (!entry.parent.empty()) out.push_back(DefCmd("parent", {V::Str(entry.parent)}));
  return out;
}

// The comment gets a single "// " prefix, so it must be one line; text after a line break in it
// would stand as an item line.
std::string ItemListText(const std::vector<ItemListLine>& lines, const std::string& comment) {
  std::string out;
  if (!comment.empty()) out += "// " + comment + "\n";
  for (const ItemListLine& line : lines) out += (line.disable ? "!" : "") + line.name + "\n";
  return out;
}

// The folder must match exactly, backslashes and case included. For the Ant this appends 11
// commands: four costs, three conditions and four name lists, grouped by level.
void AddDemoTechTree(std::string_view folder, std::vector<DefNodeText>& commands) {
  using T = RequirementTerm;
  TechTreeEntry e;
  if (folder == "data\\buildings\\hq") {
    e.names[0] = {"hq"};
  } else if (folder == "data\\buildings\\pillbox") {
    e.names[0] = {"pillbox"};
  } else if (folder == "data\\buildings\\academy") {
    e.names[0] = {"academy"};
    e.conditions[0] = {{T::kName, {"hq"}}};
  } else if (folder == "data\\technologies\\sniperrifle") {
    e.names[1] = {"sniperrifle"};
    e.conditions[1] = {{T::kName, {"academy"}}};
  } else if (folder == "data\\units\\ant") {
    e.costs[1] = {60, 200, 0, 50, 0};
    e.costs[2] = {40, 100, 0, 50, 0};
    e.costs[3] = {50, 150, 0, 80, 10};
    e.costs[4] = {60, 200, 0, 100, 20};
    e.names[1] = {"ant"};
    e.names[2] = {"ant_upg1"};
    e.names[3] = {"ant_upg2"};
    e.names[4] = {"ant_upg3"};
    e.conditions[1] = {{T::kName, {"academy"}}};
    e.conditions[3] = {{T::kOr, {"sniperrifle_researched", "hq"}}};
    e.conditions[4] = {{T::kName, {"ant_upg2_created"}}, {T::kNot, {"pillbox"}}};
  } else {
    // Returns before anything is appended, so the commands of other folders stay as they were.
    return;
  }
  for (DefNodeText& c : TechTreeCommands(e)) commands.push_back(std::move(c));
}

}  // namespace kvz::datakit
