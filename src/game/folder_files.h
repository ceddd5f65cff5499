// Folder operations of saving and loading games: emptying a folder of its files and copying
// the files of one folder to another so that the old contents survive any failure.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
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
  kFolderIsLink = -5,        // the target (or a folder on its way) is a link: nothing is written
  kFolderTooLarge = -6,      // a file, or the files together, exceed the copy's limits
  kFolderCheckFailed = -7,   // the staged copy failed the caller's check; the target is unchanged
};

// Deletes every file of the folder (made writable first); sub-folders are left alone. A folder
// that is a link is replaced by an empty folder of the game's own (what the link points at is
// neither listed nor touched), and the log says so.
int DeleteFolderFiles(std::string_view folder);
// A folder of the game's own at the path: made when missing, and a link in its place replaced
// by an empty folder (its target untouched), with a log line. False when neither can be had.
bool MakeOwnFolder(std::string_view folder);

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
// that is not one, or a link, fails the copy).
int CopyFolderFiles(std::string_view source, std::string_view target, const std::vector<std::string>& files);

// What a copy may take, and the check of what it staged: each file is copied from the
// descriptor its folder's listing opened, at most `fileBytes` of it (counted as it is read, so a
// file that grows meanwhile fails too), `totalBytes` of them together; `checkStaged` reads the
// staged copy (a game path beside the target) before it takes the target's place, and a false
// from it leaves the target as it was (kFolderCheckFailed). Every path is walked by descriptors:
// a target that is a link fails with kFolderIsLink and its target is not touched.
struct FolderCopyOptions {
  uint64_t fileBytes = std::numeric_limits<uint64_t>::max();
  uint64_t totalBytes = std::numeric_limits<uint64_t>::max();
  std::function<bool(const std::string& stagedFolder)> checkStaged;
};
int CopyFolderFiles(std::string_view source, std::string_view target, const std::vector<std::string>& files,
                    const FolderCopyOptions& options);

}  // namespace kvz
