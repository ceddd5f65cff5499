// Assembly of the demo game folder: the archives and the loose files.
#include "mkdemo/demo_folder.h"

#include <cstdio>
#include <filesystem>
#include <iterator>

#include "datakit/archive_writer.h"
#include "datakit/datakit.h"

namespace kvz::mkdemo {
namespace {

// The game finds paths in any letter case and with either slash: one key per path.
std::string PathKey(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return key;
}

// The test templates: each shares its class, and so its type code, with one of the game's own
// templates, and a network creation names a template by its type code alone (every computer makes
// the first template of the code), so in the game's lists they would make one class two units.
// kvz-sim's scripts and stored outputs name them (sim\*.txt, tests/tools), and the template
// set's twins of the game's templates (alligator, harbor, shipyard, mine, rocket) serve those
// scripts alone: the demo's missions use the ferry, the harbour and the shipyard of their own
// (DemoFerry, DemoHarbor, DemoShipyard), the soldiers lay "_mine" and the fire routines launch
// "_rocket_basic" and its kin.
constexpr const char* kFixtureTemplates[] = {
    "data\\units\\alligator",        "data\\units\\DemoAnt",       "data\\units\\DemoBoat",
    "data\\units\\DemoCrux",         "data\\units\\DemoEID",       "data\\units\\DemoExterminator",
    "data\\units\\DemoGenom",        "data\\units\\DemoGhost",     "data\\units\\DemoGun",
    "data\\units\\DemoJeep",         "data\\units\\DemoKlaywor",   "data\\units\\DemoMagpie",
    "data\\units\\DemoOrca",         "data\\units\\DemoPanzer",    "data\\units\\DemoSamurai",
    "data\\units\\DemoShip",         "data\\units\\DemoSkull",     "data\\units\\DemoSmoker",
    "data\\units\\DemoSnake",        "data\\units\\DemoSoldier",   "data\\units\\DemoSpider",
    "data\\units\\DemoTank",         "data\\units\\DemoTitan",     "data\\units\\DemoTransport",
    "data\\units\\DemoTrogos",       "data\\units\\DemoTrooper",   "data\\units\\DemoVulkanum",
    "data\\units\\DemoVulture",      "data\\units\\DemoWrecker",   "data\\units\\DemoZenit",
    "data\\units\\mine",             "data\\units\\rocket",        "data\\buildings\\DemoDepot",
    "data\\buildings\\DemoHarborDry", "data\\buildings\\DemoHarbour", "data\\buildings\\harbor",
    "data\\buildings\\shipyard",
};

// The test template whose folder holds the path, or -1.
int FixtureOf(std::string_view path) {
  const std::string key = PathKey(path);
  for (size_t i = 0; i < std::size(kFixtureTemplates); ++i) {
    const std::string folder = PathKey(kFixtureTemplates[i]) + "\\";
    if (key.compare(0, folder.size(), folder) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void DemoFolder::Add(Files& files, std::string_view gamePath, std::string bytes) {
  const auto [at, added] = files.index.emplace(PathKey(gamePath), files.list.size());
  if (added) {
    files.list.push_back({std::string(gamePath), std::move(bytes)});
    return;
  }
  // The same file again (models that share their node files name them more than once) is the
  // one file; another file under a path already taken would leave the game only one of the two.
  if (files.list[at->second].bytes != bytes) conflicts_.push_back(std::string(gamePath));
}

void DemoFolder::AddArchived(std::string_view gamePath, std::string bytes) { Add(archived_, gamePath, std::move(bytes)); }

void DemoFolder::AddLoose(std::string_view gamePath, std::string bytes) { Add(loose_, gamePath, std::move(bytes)); }

size_t DemoFolder::fixtureCount() const {
  size_t n = 0;
  for (const File& f : archived_.list) n += FixtureOf(f.path) >= 0 ? 1 : 0;
  return n;
}

void DemoFolder::ForEachArchived(const std::function<void(const std::string&, const std::string&)>& visit) const {
  for (const File& f : archived_.list) visit(f.path, f.bytes);
}

bool DemoFolder::Write(const std::string& root) const {
  for (const std::string& path : conflicts_) {
    std::fprintf(stderr, "mkdemo: %s is written twice with different contents\n", path.c_str());
  }
  if (!conflicts_.empty()) return false;
  datakit::ArchiveWriter archive;
  datakit::ArchiveWriter fixtures;
  bool fixtureWritten[std::size(kFixtureTemplates)] = {};
  for (const File& f : archived_.list) {
    const int fixture = FixtureOf(f.path);
    if (fixture >= 0) fixtureWritten[fixture] = true;
    if (!(fixture >= 0 ? fixtures : archive).AddFileBest(f.path, f.bytes)) {
      std::fprintf(stderr, "mkdemo: cannot add %s to the archive\n", f.path.c_str());
      return false;
    }
  }
  // A test template that nothing writes any more is a name left behind in the list.
  for (size_t i = 0; i < std::size(kFixtureTemplates); ++i) {
    if (!fixtureWritten[i]) {
      std::fprintf(stderr, "mkdemo: the test template %s has no files\n", kFixtureTemplates[i]);
      return false;
    }
  }
  std::string error;
  std::error_code ec;
  for (const auto& [written, path] : {std::pair{&archive, "data/system.fs"}, std::pair{&fixtures, "sim/fixtures.fs"}}) {
    const std::string archivePath = root + "/" + path;
    std::filesystem::create_directories(std::filesystem::path(archivePath).parent_path(), ec);
    if (!written->Write(archivePath, &error)) {
      std::fprintf(stderr, "mkdemo: cannot write %s: %s\n", archivePath.c_str(), error.c_str());
      return false;
    }
  }
  for (const File& f : loose_.list) {
    if (!datakit::WriteGameFile(root, f.path, f.bytes)) return false;
  }
  return true;
}

}  // namespace kvz::mkdemo
