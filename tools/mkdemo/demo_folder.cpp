// Assembly of the demo game folder: the archive and the loose files.
#include "mkdemo/demo_folder.h"

#include <cstdio>
#include <filesystem>

#include "datakit/archive_writer.h"
#include "datakit/datakit.h"

namespace kvz::mkdemo {

void DemoFolder::AddArchived(std::string_view gamePath, std::string bytes) {
  archived_.push_back({std::string(gamePath), std::move(bytes)});
}

void DemoFolder::AddLoose(std::string_view gamePath, std::string bytes) {
  loose_.push_back({std::string(gamePath), std::move(bytes)});
}

void DemoFolder::CopyFolder(std::string_view from, std::string_view to) {
  const std::string prefix = std::string(from) + "\\";
  for (std::vector<File>* files : {&archived_, &loose_}) {
    const size_t count = files->size();
    for (size_t i = 0; i < count; ++i) {
      const File& f = (*files)[i];
      if (f.path.compare(0, prefix.size(), prefix) != 0) continue;
      files->push_back({std::string(to) + f.path.substr(from.size()), f.bytes});
    }
  }
}

bool DemoFolder::Write(const std::string& root) const {
  datakit::ArchiveWriter archive;
  for (const File& f : archived_) {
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
  for (const File& f : loose_) {
    if (!datakit::WriteGameFile(root, f.path, f.bytes)) return false;
  }
  return true;
}

}  // namespace kvz::mkdemo
