// Folder operations of saving and loading games: emptying a folder of its files and copying
// the files of one folder to another so that the old contents survive any failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvz {

// Results of the folder operations.
enum FolderResult : int {
  kFolderOk = 0,
  kFolderCannotSearch = -1,  // the folder cannot be listed
  kFolderDeleteFailed = -2,  // a file stayed behind
  kFolderCopyFailed = -3,    // a file could not be copied; the target is unchanged
  kFolderSwapFailed = -4,    // the copy could not be put in place; the target is unchanged
};

// Deletes every file of the folder (made writable first); sub-folders are left alone.
int DeleteFolderFiles(std::string_view folder);

// Copies a file in blocks of 65536 bytes. The copy goes to a temporary name beside the target
// and replaces the target only when complete, so a failed copy leaves the old target. False
// when the source cannot be read or the target cannot be written.
bool CopyFileRaw(std::string_view source, std::string_view target);

// Makes the target hold exactly the source's files (its own sub-folders stay). The files are
// copied into a temporary sibling folder first, which then takes the target's place; any
// failure leaves the target as it was. A missing target folder is created. Only ordinary files
// are copied: a link, a device or a FIFO in the source fails the copy (the source's sub-folders
// are left out).
int CopyFolderFiles(std::string_view source, std::string_view target);
// The same with the source's files named by the caller (plain names of ordinary files: a name
// that is not one, or a link, fails the copy), so that what was checked is what is copied.
int CopyFolderFiles(std::string_view source, std::string_view target, const std::vector<std::string>& files);

}  // namespace kvz
