// Scenario folder files: see scenario_writer.h.
#include "datakit/scenario_writer.h"

namespace kvz::datakit {
namespace {

// Turns a tree of ScenarioItem into script text and writes the short resource text for an icon.
// IsCommand picks the form: its four keywords become a quoted string with a semicolon, and any
// other keyword becomes a braced block, whose body WriteItems writes by calling itself one tab
// deeper.
bool IsCommand(const std::string& keyword) {
  return keyword == "play" || keyword == "set" || keyword == "map" || keyword == "set_skin";
}

void WriteItems(const std::vector<ScenarioItem>& items, const std::string& indent, std::string& out) {
  for (const ScenarioItem& item : items) {
    out += indent + item.keyword;
    if (IsCommand(item.keyword)) {
      out += " \"" + item.argument + "\";\n";
      continue;
    }
    // Written without added quotes, since a condition list brings its own. An empty argument
    // leaves just the keyword, as in "default {".
    if (!item.argument.empty()) out += " " + item.argument;
    out += " {\n";
    WriteItems(item.body, indent + "\t", out);
    out += indent + "}\n";
  }
}

}  // namespace

std::string ScenarioDefText(std::string_view name, const std::vector<ScenarioItem>& items) {
  std::string out = "scenario \"" + std::string(name) + "\" {\n";
  WriteItems(items, "\t", out);
  out += "}\n";
  return out;
}

std::string ScenarioResText(std::string_view iconTexture, int iconNumber) {
  return "resource {\n\ticon_texture \"" + std::string(iconTexture) + "\" " + std::to_string(iconNumber) + ";\n}\n";
}

}  // namespace kvz::datakit
