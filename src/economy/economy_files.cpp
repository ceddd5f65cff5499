/*
 * Answers for one file at a time, so the files of one player may come from different folders.
 */
#include "economy/economy_files.h"

#include "base/packed_file_system.h"
#include "world/grid.h"

namespace kvz {

std::string EconomyLoadFolder(const std::string& name) {
  if (FileSystem().Exists(std::string(kEconomySaveFolder) + "\\" + name)) return kEconomySaveFolder;
  Grid* grid = RunningWorldGrid();
  return grid != nullptr ? grid->mission_dir() : std::string();
}

}  // namespace kvz
