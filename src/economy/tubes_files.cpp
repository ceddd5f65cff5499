// The tubes net's three files: the planned buildings (eaibldpl<n>), the built graph
// (eaipaths<n>) and the route plan (eaipthpl<n>), chunked containers read from "save\work" first
// and then from the mission folder. Every entry is checked before anything is kept: a bad file
// is discarded whole with an eai.log line and leaves the list or chain empty.
#include <cstring>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "economy/economy_files.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "render/chunk_file.h"
#include "world/grid.h"

namespace kvz {

namespace {

// Reads and writes a player's tube files as ordered chunk entries. The two Read functions parse a
// file into plain records without touching the net; LoadPathsFrom and LoadPlansFrom first free
// what the net held, then build linked graphs or plan records from a file that parsed completely.
// Saving flattens a chain of graphs into one node table and numbers each written node through its
// saveIndex, which the path entries then use as node reference. Loading takes the folder
// EconomyLoadFolder names, while saving goes to kEconomySaveFolder.
std::string FileName(const char* stem, int player) { return std::string(stem) + std::to_string(player); }

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(ReadLe32(p)); }
// Appends the low octet first whatever the host's own order, to match ReadLe32: 0x0102 becomes 02
// 01 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// ---------------------------------------------------------------- eaipaths and eaipthpl

bool ReadTubePathsFile(ChunkFileReader& reader, TubePathsFile& out, std::string* reason) {
  // The entries must come in a fixed order: one node table, one counts entry, then for each path
  // an ends entry and a points entry. After a refusal the output may hold the nodes and paths read
  // so far, so a caller may use it only when the result is true.
  out = TubePathsFile();
  if (!reader.is_open()) return RefuseEconomyFile(reason, "missing");
  if (reader.type() != kTubePathsFileType) return RefuseEconomyFile(reason, "not a tube paths file");
  if (reader.version() != kTubeFileVersion) return RefuseEconomyFile(reason, "wrong version");
  std::vector<std::pair<int32_t, int32_t>>& nodeCells = out.nodes;
  std::vector<TubePathsFile::Path>& paths = out.paths;
  const ChunkDirEntry* entry = reader.next_entry(nullptr);
  std::vector<uint8_t> body;
  if (entry == nullptr || entry->key != kTubeKeyNodes) return RefuseEconomyFile(reason, "no node table");
  if (reader.read_entry(body, entry) < 0) return RefuseEconomyFile(reason, "node table unreadable");
  if (body.size() < 8) return RefuseEconomyFile(reason, "node table shorter than one node");
  if (body.size() % 8 != 0) return RefuseEconomyFile(reason, "node table not a multiple of 8 octets");
  // Each node is x then y, four octets apiece, and its place in the table is the index the paths
  // refer to: 24 octets give nodes 0, 1 and 2.
  for (size_t i = 0; i < body.size(); i += 8) nodeCells.emplace_back(I32(&body[i]), I32(&body[i + 4]));
  entry = reader.next_entry(entry);
  // The size is tested before the two words at offsets 0 and 4 are taken from the body.
  if (entry == nullptr || entry->key != kTubeKeyCounts || entry->size != 8 || reader.read_entry(body, entry) < 0) {
    return RefuseEconomyFile(reason, "no path counts");
  }
  // The count is never used to reserve memory. One that is too large just runs the loop out of
  // entries and ends in a refusal.
  const uint32_t pathCount = ReadLe32(&body[0]);
  const uint32_t pointTotal = ReadLe32(&body[4]);
  // Kept in 64 bits so that a large sum cannot wrap round and match the 32-bit total by chance.
  uint64_t pointsSeen = 0;
  for (uint32_t i = 0; i < pathCount; ++i) {
    entry = reader.next_entry(entry);
    if (entry == nullptr) return RefuseEconomyFile(reason, "fewer paths than counted");
    if (entry->key != kTubeKeyPathEnds || entry->size != 8 || reader.read_entry(body, entry) < 0) {
      return RefuseEconomyFile(reason, "bad path ends entry");
    }
    TubePathsFile::Path path;
    path.from = ReadLe32(&body[0]);
    path.to = ReadLe32(&body[4]);
    // LoadPathsFrom indexes its node list with these values unchecked, so the range must be
    // settled here. A negative number in the file compares as a huge one and is refused too.
    if (path.from >= nodeCells.size() || path.to >= nodeCells.size()) return RefuseEconomyFile(reason, "node index out of range");
    entry = reader.next_entry(entry);
    if (entry == nullptr || entry->key != kTubeKeyPoints) return RefuseEconomyFile(reason, "path without point entry");
    if (entry->size % 8 != 0) return RefuseEconomyFile(reason, "point entry not a multiple of 8 octets");
    // The body still holds the 8 octets of the ends entry, and an empty points entry is not read.
    // Without the clear those octets would turn into a point of a path that has none.
    body.clear();
    if (entry->size > 0 && reader.read_entry(body, entry) < 0) return RefuseEconomyFile(reason, "point entry unreadable");
    path.points.reserve(body.size() / 8);
    for (size_t k = 0; k + 8 <= body.size(); k += 8) path.points.emplace_back(I32(&body[k]), I32(&body[k + 4]));
    pointsSeen += path.points.size();
    paths.push_back(std::move(path));
  }
  // Two paths with 3 and 0 points need a stored total of 3. Entries after the last counted path
  // are not looked at.
  if (pointsSeen != pointTotal) return RefuseEconomyFile(reason, "point total differs from the points");
  return true;
}

// Selects the built chain for 0 and the planned chain otherwise. The old chain is freed before the
// file is read, so a refusal leaves that chain null rather than the former one in place.
bool TubesNet::LoadPathsFrom(ChunkFileReader& reader, int which, std::string* reason) {
  TubeGraph*& slot = which == 0 ? built : planned;
  FreeGraphChain(slot);
  // The cached position belongs to the chain just freed; -1 makes LookWhoIsWithHQ search for the
  // headquarters again.
  if (which == 0) hqGraphNumber = -1;
  TubePathsFile file;
  if (!ReadTubePathsFile(reader, file, reason)) return false;
  // Build the graph.
  auto* graph = new TubeGraph;
  graph->kind = 0;
  // The graph has to be in its slot before the buildings are added, because AddBuilding edits
  // whatever the net's built chain holds.
  slot = graph;
  // MakeNode puts new nodes at the front of the graph's list, which reverses the file's order.
  // This vector keeps that order, so a path's node index can be used directly.
  std::vector<TubeNode*> nodes;
  nodes.reserve(file.nodes.size());
  for (const auto& [x, y] : file.nodes) {
    TubeNode* n = graph->MakeNode(x, y);
    // Planned nodes start out as connected. Built nodes start at 0 and wait for LookWhoIsWithHQ,
    // which works on the built chain alone.
    n->connected = which == 1 ? 1 : 0;
    nodes.push_back(n);
  }
  for (const TubePathsFile::Path& p : file.paths) {
    std::vector<TubePoint> points;
    points.reserve(p.points.size());
    // The file stores cells but no entities, so points start without a tube piece; AssignBuildEnt
    // binds pieces by cell.
    for (const auto& [x, y] : p.points) points.push_back({nullptr, x, y});
    graph->MakePath(nodes[p.from], nodes[p.to], std::move(points));
  }
  // The buildings join the loaded graph.
  PlayerRecord* owner = Owner();
  for (Entity* e = owner ? owner->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
    const UnitTemplate* t = e->unitTemplate;
    if (t == nullptr || t->category != kCategoryBuilding || e->TypeCode() == kTypeRailwayTube ||
        e->TypeCode() == kTypeTubeCenter || (t->flags & kTemplateTubesNet) == 0) {
      continue;
    }
    if (which == 0) {
      // While the flag is set AddBuilding looks for a link of this building among the loaded paths
      // before it makes one.
      loadingPaths_ = true;
      AddBuilding(e);
      loadingPaths_ = false;
    }
    TubeBuildingRect rect;
    if (!TubeRectOf(e, rect)) continue;
    // The first node in file order that lies inside takes the building. The search stops there, so
    // further nodes within the rectangle are not touched by this step.
    for (TubeNode* n : nodes) {
      if (rect.Inside(n->x, n->y)) {
        n->building = e;
        break;
      }
    }
  }
  return true;
}

// A missing file and a refused one both end with an empty chain, but just the refusal is logged.
void TubesNet::LoadPaths(int which) {
  const std::string name = FileName(which == 0 ? "eaipaths" : "eaipthpl", player_);
  const std::string folder = EconomyLoadFolder(name);
  ChunkFileReader reader(folder.c_str(), name.c_str());
  if (!reader.is_open()) {
    // LoadPathsFrom would refuse a closed reader as "missing" and so cause a log line; freeing the
    // chain here keeps an absent file quiet.
    FreeGraphChain(which == 0 ? built : planned);
    return;
  }
  std::string reason;
  if (!LoadPathsFrom(reader, which, &reason)) LogEai(" LoadPaths: %s refused: %s\n", name.c_str(), reason.c_str());
}

namespace {

// Compares cell by cell in list order, so the same run listed from its other end does not match.
bool SamePoints(const TubePath* a, const TubePath* b) {
  if (a->points.size() != b->points.size()) return false;
  for (size_t i = 0; i < a->points.size(); ++i) {
    if (a->points[i].x != b->points[i].x || a->points[i].y != b->points[i].y) return false;
  }
  return true;
}

// Ends are compared by cell, since the two chains have separate node records, and in either
// direction. A path that lacks an end matches nothing.
bool SameEnds(const TubePath* a, const TubePath* b) {
  if (!a->from || !a->to || !b->from || !b->to) return false;
  auto same = [](const TubeNode* m, const TubeNode* n) { return m->x == n->x && m->y == n->y; };
  return (same(a->from, b->from) && same(a->to, b->to)) || (same(a->from, b->to) && same(a->to, b->from));
}

// A planned path that repeats a path of the built chain: the same points, or for a building
// link the same end cells.
bool RepeatsBuilt(const TubePath* planned, const TubeGraph* builtChain) {
  for (const TubeGraph* g = builtChain; g != nullptr; g = g->next) {
    for (const TubePath* p = g->paths; p != nullptr; p = p->next) {
      // A planned link without points can match only a built path that has none either; a real run
      // between the same two cells is not taken for its repeat.
      if (planned->points.empty() ? (p->points.empty() && SameEnds(planned, p)) : SamePoints(planned, p)) return true;
    }
  }
  return false;
}

}  // namespace

// Numbers the nodes first, then picks the paths, then writes. For the plan, the file holds the
// whole built chain followed by the planned paths that do not repeat it.
bool TubesNet::SavePathsTo(const char* folder, const char* name, int which) {
  // With no built node nothing is written and the call still succeeds, for the plan as well. A
  // file with an empty node table would be refused on loading.
  if (built == nullptr || built->nodes == nullptr) return true;
  // The graphs written and, for the plan, what of the planned chain is not the built one again.
  std::vector<const TubeNode*> nodes;
  std::vector<const TubePath*> paths;
  for (TubeGraph* g = built; g != nullptr; g = g->next) {
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
      // Numbering runs on across the graphs: if the first has 3 nodes, the second starts at 3.
      // Loading therefore brings them back as one graph.
      n->saveIndex = static_cast<int32_t>(nodes.size());
      nodes.push_back(n);
    }
    for (TubePath* p = g->paths; p != nullptr; p = p->next) paths.push_back(p);
  }
  if (which == 1) {
    std::vector<const TubePath*> kept;
    for (TubeGraph* g = planned; g != nullptr; g = g->next) {
      for (TubePath* p = g->paths; p != nullptr; p = p->next) {
        if (!RepeatsBuilt(p, built)) kept.push_back(p);
      }
    }
    for (TubeGraph* g = planned; g != nullptr; g = g->next) {
      for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
        // A planned node is left out when no kept path ends at it and the first built graph has a
        // node in its cell. The ends of kept paths must stay, because their saveIndex is written
        // below.
        bool endsKept = false;
        for (const TubePath* p : kept) endsKept = endsKept || p->from == n || p->to == n;
        if (!endsKept && built->FindNode(n->x, n->y) != nullptr) {
          n->saveIndex = -1;
          continue;
        }
        n->saveIndex = static_cast<int32_t>(nodes.size());
        nodes.push_back(n);
      }
    }
    paths.insert(paths.end(), kept.begin(), kept.end());
  }
  ChunkFileWriter writer(folder, name);
  if (!writer.is_open()) return false;
  writer.set_type(kTubePathsFileType);
  writer.set_version(kTubeFileVersion);
  std::vector<uint8_t> body;
  for (const TubeNode* n : nodes) {
    Put32(body, static_cast<uint32_t>(n->x));
    Put32(body, static_cast<uint32_t>(n->y));
  }
  writer.add_chunk(kTubeKeyNodes, static_cast<uint32_t>(body.size()), body.data());
  // The total is summed in advance, as the counts entry stands before the paths it describes.
  uint64_t pointTotal = 0;
  for (const TubePath* p : paths) pointTotal += p->points.size();
  body.clear();
  Put32(body, static_cast<uint32_t>(paths.size()));
  Put32(body, static_cast<uint32_t>(pointTotal));
  writer.add_chunk(kTubeKeyCounts, 8, body.data());
  for (const TubePath* p : paths) {
    body.clear();
    Put32(body, static_cast<uint32_t>(p->from ? p->from->saveIndex : 0));
    Put32(body, static_cast<uint32_t>(p->to ? p->to->saveIndex : 0));
    writer.add_chunk(kTubeKeyPathEnds, 8, body.data());
    body.clear();
    for (const TubePoint& pt : p->points) {
      Put32(body, static_cast<uint32_t>(pt.x));
      Put32(body, static_cast<uint32_t>(pt.y));
    }
    // A link without points still gets an empty entry, since the reader expects a points entry
    // after each pair of ends.
    writer.add_chunk(kTubeKeyPoints, static_cast<uint32_t>(body.size()), body.empty() ? nullptr : body.data());
  }
  return writer.finish();
}

bool TubesNet::SavePaths(int which) {
  const std::string name = FileName(which == 0 ? "eaipaths" : "eaipthpl", player_);
  return SavePathsTo(kEconomySaveFolder, name.c_str(), which);
}

// ---------------------------------------------------------------- eaibldpl

bool ReadPlannedBuildingsFile(ChunkFileReader& reader, std::vector<PlannedBuilding>& loaded, std::string* reason) {
  loaded.clear();
  if (!reader.is_open()) return RefuseEconomyFile(reason, "missing");
  if (reader.type() != kTubePlansFileType) return RefuseEconomyFile(reason, "not a planned buildings file");
  if (reader.version() != kTubeFileVersion) return RefuseEconomyFile(reason, "wrong version");
  std::vector<uint8_t> body;
  // Entries come in pairs, a class name and its placement. The loop ends at the first entry with
  // another key where a name is due, so a file without any pair is accepted as an empty plan.
  for (const ChunkDirEntry* e = reader.next_entry(nullptr); e != nullptr && e->key == kTubeKeyClassName;) {
    if (reader.read_entry(body, e) < 0) return RefuseEconomyFile(reason, "class name unreadable");
    // An empty chunk names no class, as an empty name does (such a plan finds no template).
    PlannedBuilding p;
    if (!body.empty()) {
      // The search is bounded by the chunk, so a name lacking its zero is refused instead of being
      // read past the buffer. Octets after the first zero are ignored.
      const void* zero = std::memchr(body.data(), 0, body.size());
      if (zero == nullptr) return RefuseEconomyFile(reason, "class name without its terminating zero");
      p.className.assign(reinterpret_cast<const char*>(body.data()),
                         static_cast<size_t>(static_cast<const uint8_t*>(zero) - body.data()));
    }
    e = reader.next_entry(e);
    if (e == nullptr || e->key != kTubeKeyPlacement || e->size != 12 || reader.read_entry(body, e) < 0) {
      return RefuseEconomyFile(reason, "class name without its 12-octet record");
    }
    // Keeps the low three bits, so the facing is within 0 to 7 whatever the file holds: 9 becomes
    // 1.
    p.facing = static_cast<uint8_t>(ReadLe32(&body[0]) & 7);
    p.x = I32(&body[4]);
    p.z = I32(&body[8]);
    loaded.push_back(std::move(p));
    e = reader.next_entry(e);
  }
  return true;
}

// Frees the old plan first, then moves the parsed entries into heap records that the net owns. A
// refusal leaves the plan empty.
bool TubesNet::LoadPlansFrom(ChunkFileReader& reader, std::string* reason) {
  FreePlannedBuildings();
  std::vector<PlannedBuilding> loaded;
  if (!ReadPlannedBuildingsFile(reader, loaded, reason)) {
    loaded.clear();
    return false;
  }
  for (PlannedBuilding& p : loaded) {
    auto* record = new PlannedBuilding(std::move(p));
    for (UnitTemplate* t = TemplateListHead(kCategoryBuilding); t != nullptr; t = t->next) {
      // The name must match exactly. A record whose class is not in the list is still kept, so its
      // name survives the next save.
      if (t->className == record->className) {
        record->unitTemplate = t;
        break;
      }
    }
    // Inserting at the front reverses the order: a file with A, B gives the list B, A, and the
    // next save writes B, A.
    record->next = plannedBuildings;
    plannedBuildings = record;
  }
  return true;
}

void TubesNet::LoadPlans() {
  const std::string name = FileName("eaibldpl", player_);
  const std::string folder = EconomyLoadFolder(name);
  ChunkFileReader reader(folder.c_str(), name.c_str());
  if (!reader.is_open()) {
    FreePlannedBuildings();
    return;
  }
  std::string reason;
  if (!LoadPlansFrom(reader, &reason)) LogEai(" LoadPlans: %s refused: %s\n", name.c_str(), reason.c_str());
}

bool TubesNet::SavePlansTo(const char* folder, const char* name) {
  // An empty plan writes no file and counts as success.
  if (plannedBuildings == nullptr) return true;
  ChunkFileWriter writer(folder, name);
  if (!writer.is_open()) return false;
  writer.set_type(kTubePlansFileType);
  writer.set_version(kTubeFileVersion);
  std::vector<uint8_t> record;
  for (const PlannedBuilding* p = plannedBuildings; p != nullptr; p = p->next) {
    // The name is what finds the template on loading, so a record without one is not written.
    if (p->className.empty()) continue;
    // The length includes the terminating zero the reader insists on: a three-letter name takes 4
    // octets.
    writer.add_chunk(kTubeKeyClassName, static_cast<uint32_t>(p->className.size() + 1), p->className.c_str());
    record.clear();
    // The facing is widened to four octets, which makes the record exactly 12 with the two
    // coordinates.
    Put32(record, p->facing);
    Put32(record, static_cast<uint32_t>(p->x));
    Put32(record, static_cast<uint32_t>(p->z));
    writer.add_chunk(kTubeKeyPlacement, 12, record.data());
  }
  return writer.finish();
}

bool TubesNet::SavePlans() {
  const std::string name = FileName("eaibldpl", player_);
  return SavePlansTo(kEconomySaveFolder, name.c_str());
}

}  // namespace kvz
