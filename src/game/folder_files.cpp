// Folder emptying and the fail-safe folder copy used by save games. Every folder is opened by
// descriptors with no link followed and every file is used through the descriptor that was
// checked: a link where the game expects a folder of its own is never written, read or listed
// through.
#include "game/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "platform/sys.h"

namespace kvz {

namespace {

using platform::EntryKind;
using platform::UniqueFd;

constexpr size_t kCopyBlock = 65536;
constexpr const char* kStagingSuffix = ".new~";

// Copies an open file into a folder through a temporary name beside the target (made anew: a
// link left under that name is removed, not written through), at most `limit` bytes (more
// fails the copy and sets `tooLarge`). Adds what was copied to `copied`. Closes `in`.
bool CopyOpenFile(int in, int folderFd, const std::string& name, uint64_t limit, uint64_t& copied,
                  bool* tooLarge = nullptr) {
  const platform::NoteFolderWriteOnExit noted;
  const UniqueFd source(in);
  if (in < 0 || folderFd < 0) return false;
  const std::string temporary = name + ".copy~";
  ::unlinkat(folderFd, temporary.c_str(), 0);
  const int out = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return false;
  bool ok = true;
  uint64_t done = 0;
  std::vector<unsigned char> block(kCopyBlock);
  for (;;) {
    const int64_t n = platform::ReadFile(in, block.data(), block.size());
    if (n > 0 && static_cast<uint64_t>(n) > limit - done) {
      if (tooLarge != nullptr) *tooLarge = true;
      ok = false;
      break;
    }
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (int64_t written = 0; written < n;) {
      const ssize_t w = ::write(out, block.data() + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      written += w;
    }
    done += static_cast<uint64_t>(n);
    if (!ok) break;
  }
  if (::close(out) != 0) ok = false;
  if (ok && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) ok = false;
  if (!ok) ::unlinkat(folderFd, temporary.c_str(), 0);
  if (ok) copied += done;
  return ok;
}

// Moves the named entries from one open folder to another; on failure moves back what was moved.
bool MoveEntries(int from, int to, const std::vector<std::string>& names) {
  const platform::NoteFolderWriteOnExit noted;
  for (size_t i = 0; i < names.size(); ++i) {
    if (::renameat(from, names[i].c_str(), to, names[i].c_str()) != 0) {
      for (size_t j = 0; j < i; ++j) ::renameat(to, names[j].c_str(), from, names[j].c_str());
      return false;
    }
  }
  return true;
}

// A copy interrupted in the middle of a swap leaves the old contents in the backup folder and
// no target: put them back before anything else. Leftover staging folders are dropped. Only a
// real folder is put back; anything else under those names (a link) is removed itself.
void RecoverInterruptedSwap(int parent, const std::string& target) {
  const platform::NoteFolderWriteOnExit noted;
  const std::string backup = target + platform::kReplacedFolderSuffix;
  const EntryKind backupKind = platform::EntryKindIn(parent, backup);
  if (backupKind != EntryKind::kMissing) {
    if (backupKind == EntryKind::kFolder && platform::EntryKindIn(parent, target) == EntryKind::kMissing) {
      ::renameat(parent, backup.c_str(), parent, target.c_str());
    } else {
      platform::RemoveTreeIn(parent, backup);
    }
  }
  platform::RemoveTreeIn(parent, target + kStagingSuffix);
}

int CopyFailed(std::string_view source, std::string_view target, int result) {
  std::string s(source), t(target);
  LogGeneral("CopyFolderFiles: cannot copy %s to %s\n", s.c_str(), t.c_str());
  return result;
}

// The log line of a folder that a link stands in for.
void LogLink(const char* what, std::string_view path, const char* done) {
  const std::string link = platform::LinkInGamePath(path);
  LogGeneral("%s: %s; %s\n", what, platform::LinkRefusal(link.empty() ? path : std::string_view(link)).c_str(), done);
}

// The folder of a game path opened as a folder of the game's own: a link in its place is
// replaced by an empty folder (what it points at stays as it is).
UniqueFd OwnFolder(std::string_view folder, const char* what, bool create) {
  std::string leaf;
  const UniqueFd parent = platform::OpenGameParent(folder, leaf);
  if (!parent.Valid()) {
    if (!platform::LinkInGamePath(folder).empty()) LogLink(what, folder, "nothing is done there");
    return UniqueFd();
  }
  const EntryKind kind = platform::EntryKindIn(parent.Get(), leaf);
  if (kind == EntryKind::kLink) {
    const std::string f(folder);
    LogGeneral("%s: %s is a link to somewhere else: it is replaced by an empty folder of the game's own (what it "
               "points at is left as it is)\n",
               what, f.c_str());
    const platform::NoteFolderWriteOnExit noted;
    if (::unlinkat(parent.Get(), leaf.c_str(), 0) != 0) return UniqueFd();
    return platform::MakeFolderIn(parent.Get(), leaf);
  }
  if (kind == EntryKind::kMissing && !create) return UniqueFd();
  return platform::MakeFolderIn(parent.Get(), leaf);
}

}  // namespace

int DeleteFolderFiles(std::string_view folder) {
  const platform::NoteFolderWriteOnExit noted;
  const UniqueFd dir = OwnFolder(folder, "DeleteFolderFiles", false);
  std::vector<std::string> names;
  if (!dir.Valid() || !platform::ListFolder(dir.Get(), names)) return kFolderCannotSearch;
  int result = kFolderOk;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    // Made writable first as the game's own delete does; a link is removed itself.
    if (!S_ISLNK(st.st_mode)) ::fchmodat(dir.Get(), name.c_str(), st.st_mode | S_IWUSR, AT_SYMLINK_NOFOLLOW);
    if (::unlinkat(dir.Get(), name.c_str(), 0) != 0 && errno != ENOENT) result = kFolderDeleteFailed;
  }
  return result;
}

bool MakeOwnFolder(std::string_view folder) { return OwnFolder(folder, "MakeOwnFolder", true).Valid(); }

bool CopyFileRaw(std::string_view source, std::string_view target) {
  std::string leaf;
  const UniqueFd parent = platform::OpenGameParent(target, leaf);
  if (!parent.Valid()) {
    if (!platform::LinkInGamePath(target).empty()) LogLink("CopyFileRaw", target, "nothing is written there");
    return false;
  }
  uint64_t copied = 0;
  return CopyOpenFile(platform::OpenFileRead(source), parent.Get(), leaf, std::numeric_limits<uint64_t>::max(), copied);
}

int CopyFolderFiles(std::string_view source, std::string_view target) {
  // A swap interrupted earlier is put right first, whatever this copy comes to.
  {
    std::string leaf;
    const UniqueFd parent = platform::OpenGameParent(target, leaf);
    if (parent.Valid()) RecoverInterruptedSwap(parent.Get(), leaf);
  }
  // The source's files, listed before anything of the target is touched. Only ordinary files
  // are copied: a link, a device or a FIFO among them fails the copy.
  const UniqueFd from = platform::OpenGameFolder(source);
  std::vector<std::string> names;
  if (!from.Valid() || !platform::ListFolder(from.Get(), names)) return CopyFailed(source, target, kFolderCannotSearch);
  std::vector<std::string> files;
  for (const std::string& name : names) {
    const EntryKind kind = platform::EntryKindIn(from.Get(), name);
    if (kind == EntryKind::kFolder) continue;
    if (kind != EntryKind::kFile) {
      LogGeneral("CopyFolderFiles: %s\\%s is no ordinary file\n", std::string(source).c_str(), name.c_str());
      return CopyFailed(source, target, kFolderCopyFailed);
    }
    files.push_back(name);
  }
  return CopyFolderFiles(source, target, files);
}

int CopyFolderFiles(std::string_view source, std::string_view target, const std::vector<std::string>& files) {
  return CopyFolderFiles(source, target, files, FolderCopyOptions{});
}

int CopyFolderFiles(std::string_view source, std::string_view target, const std::vector<std::string>& files,
                    const FolderCopyOptions& options) {
  const platform::NoteFolderWriteOnExit noted;
  std::string leaf;
  const UniqueFd parent = platform::OpenGameParent(target, leaf);
  if (!parent.Valid()) {
    if (!platform::LinkInGamePath(target).empty()) {
      LogLink("CopyFolderFiles", target, "nothing is written there");
      return CopyFailed(source, target, kFolderIsLink);
    }
    return CopyFailed(source, target, kFolderCopyFailed);
  }
  const int p = parent.Get();
  RecoverInterruptedSwap(p, leaf);
  const EntryKind targetKind = platform::EntryKindIn(p, leaf);
  if (targetKind == EntryKind::kLink) {
    LogLink("CopyFolderFiles", target, "nothing is written there");
    return CopyFailed(source, target, kFolderIsLink);
  }
  if (targetKind != EntryKind::kMissing && targetKind != EntryKind::kFolder) return CopyFailed(source, target, kFolderCopyFailed);
  const UniqueFd from = platform::OpenGameFolder(source);
  if (!from.Valid()) {
    if (!platform::LinkInGamePath(source).empty()) LogLink("CopyFolderFiles", source, "nothing is read there");
    return CopyFailed(source, target, kFolderCannotSearch);
  }

  const std::string stagingName = leaf + kStagingSuffix;
  const UniqueFd staging = platform::MakeFolderIn(p, stagingName);
  if (!staging.Valid()) return CopyFailed(source, target, kFolderCopyFailed);
  auto fail = [&](int result) {
    platform::RemoveTreeIn(p, stagingName);
    return CopyFailed(source, target, result);
  };
  uint64_t total = 0;
  for (const std::string& name : files) {
    // Each name is one entry of the source: a name that is no plain file name would reach
    // beside it. The file is read from the descriptor opened in the source folder itself.
    if (!platform::IsPlainFileName(name)) return fail(kFolderCopyFailed);
    const uint64_t room = std::min(options.fileBytes, options.totalBytes - std::min(options.totalBytes, total));
    const int in = platform::OpenFileIn(from.Get(), name);
    if (in >= 0 && static_cast<uint64_t>(std::max<int64_t>(0, platform::FileSize(in))) > room) {
      platform::CloseFile(in);
      LogGeneral("CopyFolderFiles: %s\\%s is larger than a copy of it may be\n", std::string(source).c_str(), name.c_str());
      return fail(kFolderTooLarge);
    }
    // The size is counted again as the file is read: one that grows meanwhile fails as well.
    bool tooLarge = false;
    if (!CopyOpenFile(in, staging.Get(), name, room, total, &tooLarge)) return fail(tooLarge ? kFolderTooLarge : kFolderCopyFailed);
  }
  if (options.checkStaged) {
    std::string stagedFolder(target);
    while (!stagedFolder.empty() && (stagedFolder.back() == '\\' || stagedFolder.back() == '/')) stagedFolder.pop_back();
    stagedFolder += kStagingSuffix;
    if (!options.checkStaged(stagedFolder)) {
      platform::RemoveTreeIn(p, stagingName);
      return kFolderCheckFailed;
    }
  }

  // The target's own sub-folders move over into the new folder.
  std::vector<std::string> subFolders;
  UniqueFd old;
  if (targetKind == EntryKind::kFolder) {
    old = UniqueFd(::openat(p, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (!old.Valid() || !platform::ListFolder(old.Get(), names)) return fail(kFolderSwapFailed);
    for (const std::string& name : names) {
      if (platform::EntryKindIn(old.Get(), name) != EntryKind::kFolder) continue;
      // A source file of the same name as a kept folder.
      if (platform::EntryKindIn(staging.Get(), name) != EntryKind::kMissing) return fail(kFolderCopyFailed);
      subFolders.push_back(name);
    }
    if (!MoveEntries(old.Get(), staging.Get(), subFolders)) return fail(kFolderSwapFailed);
  }
  if (!platform::ReplaceFolderIn(p, stagingName, p, leaf)) {
    if (old.Valid()) MoveEntries(staging.Get(), old.Get(), subFolders);
    return fail(kFolderSwapFailed);
  }
  return kFolderOk;
}

}  // namespace kvz
