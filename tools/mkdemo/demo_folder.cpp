// Assembly of the demo game folder: the archive and the loose files.
#include "mkdemo/demo_folder.h"

#include <cstdio>
#include <filesystem>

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

void DemoFolder::ForEachArchived(const std::function<void(const std::string&, const std::string&)>& visit) const {
  for (const File& f : archived_.list) visit(f.path, f.bytes);
}

bool DemoFolder::Write(const std::string& root) const {
  for (const std::string& path : conflicts_) {
    std::fprintf(stderr, "mkdemo: %s is written twice with different contents\n", path.c_str());
  }
  if (!conflicts_.empty()) return false;
  datakit::ArchiveWriter archive;
  for (const File& f : archived_.list) {
    if (!archive.AddFileBest(f.path, f.bytes)) {
      std::fprintf(stderr, "mkdemo: cannot add %s to the archive\n", f.path.c_str());
      return false;
    }
  }
  std::string error;
  std::string archivePath = root + "/data/system.fs";
  std::error_code ec;
  std::filesystem::create_directories(root + "/data", ec);
  if (!archive.Write(archivePath, &error)) {
    std::fprintf(stderr, "mkdemo: cannot write %s: %s\n", archivePath.c_str(), error.c_str());
    return false;
  }
  for (const File& f : loose_.list) {
    if (!datakit::WriteGameFile(root, f.path, f.bytes)) return false;
  }
  return true;
}

}  // namespace kvz::mkdemo
