// user_paths text: see user_paths_writer.h.
#include "datakit/user_paths_writer.h"

#include <cstdio>

namespace kvz::datakit {
namespace {

// Turns groups of unit ids and paths into the text of two blocks, the group list first and the
// paths after it. UserPathsText builds the string in file order, with the small helpers appending
// to it, and DemoUserPaths supplies a ready description with two paths and no groups.
void AppendHex(std::string& out, uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, " 0x%x", static_cast<unsigned>(value));
  out += buffer;
}

void AppendIndices(std::string& out, const char* keyword, const std::vector<uint32_t>& indices) {
  out += "\t\t";
  out += keyword;
  // An empty list still gives its line, the keyword followed directly by the semicolon.
  for (uint32_t i : indices) AppendHex(out, i);
  out += ";\n";
}

}  // namespace

std::string UserPathsText(const UserPathsFile& file) {
  std::string out = "path_group_list {\n";
  for (const std::vector<uint32_t>& group : file.groups) {
    out += "\tgroup";
    for (uint32_t id : group) AppendHex(out, id);
    out += ";\n";
  }
  out += "}\n\nuser_paths {\n";
  for (const UserPathsFile::Path& path : file.paths) {
    out += "\tpath {\n";
    for (const UserPathsFile::Point& p : path.points) {
      char buffer[128];
      std::snprintf(buffer, sizeof buffer, "\t\tpoint %6.4f %6.4f %6.4f 0x%x 0x%x;\n", static_cast<double>(p.x),
                    static_cast<double>(p.z), static_cast<double>(p.radius), static_cast<unsigned>(p.flags),
                    static_cast<unsigned>(p.target));
      out += buffer;
    }
    AppendIndices(out, "groups", path.groups);
    AppendIndices(out, "rgroups", path.rgroups);
    out += "\t}\n";
  }
  out += "}\n\n";
  return out;
}

UserPathsFile DemoUserPaths() {
  UserPathsFile file;
  // Across the ridge of clusters (100, 100) and (101, 100), turning back at both ends.
  UserPathsFile::Path patrol;
  // The points are filled by position, so the radius of 24 has to be repeated to reach the flags
  // behind it. The middle points keep flags 0, and the unset target is written as 0xffffffff.
  patrol.points = {{-14200.0f, -14080.0f, 24.0f, 0x80},
                   {-13980.0f, -14040.0f},
                   {-13760.0f, -14100.0f},
                   {-13450.0f, -14060.0f, 24.0f, 0x80}};
  file.paths.push_back(patrol);
  UserPathsFile::Path shore;
  shore.points = {{-14250.0f, -14300.0f}, {-13850.0f, -14290.0f}, {-13400.0f, -14280.0f}};
  file.paths.push_back(shore);
  return file;
}

}  // namespace kvz::datakit
