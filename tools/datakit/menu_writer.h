// Writer of the main-menu definition file (data\game\def): entries of the ten kinds with their
// commands, written in the definition-file syntax the menu grammar reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvz::datakit {

// One top-level block: its kind ("menu", "texture", "text", "submenu", "back", "choose",
// "listing", "slider", "edit", "button"), its name and its commands in order.
class MenuEntry {
 public:
  MenuEntry(std::string_view kind, std::string_view name);

  // command <number>; numbers are written with three decimals.
  MenuEntry& Num(std::string_view command, double value);
  // command <number> <number> ("font_size").
  MenuEntry& Nums(std::string_view command, double a, double b);
  // command "<text>"
  MenuEntry& Str(std::string_view command, std::string_view value);
  // command "<text>" "<text>" ... (callbacks with their arguments).
  MenuEntry& Strs(std::string_view command, const std::vector<std::string>& values);
  // command <x> <y> "<entry>" ("item", "graphic").
  MenuEntry& Place(std::string_view command, double x, double y, std::string_view entry);
  // A command written as it stands (deliberate damage).
  MenuEntry& Raw(std::string_view line);

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  friend std::string MenuFileText(const std::vector<MenuEntry>& entries);
};

std::string MenuFileText(const std::vector<MenuEntry>& entries);

// A menu of `blocks` entries for benchmarks: a main page, and pages of texts, links, lists and
// sliders placed on them.
std::string LargeMenuFileText(int blocks);

}  // namespace kvz::datakit
