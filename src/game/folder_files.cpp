// Folder emptying and the fail-safe folder copy used by save games.
#include "game/folder_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/log_manager.h"
#include "platform/sys.h"

namespace kvz {

namespace {

namespace fs = std::filesystem;

constexpr size_t kCopyBlock = 65536;

// A host path without trailing separators (a bare "/" stays).
std::string HostPath(std::string_view gamePath) {
  std::string path = platform::ResolvePath(gamePath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool Exists(const std::string& hostPath) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(hostPath, ec));
}

// Copies an open file into a host path through a temporary name beside the target (made anew:
// a link left under that name is removed, not written through). Closes `in`.
bool CopyOpenFile(int in, const std::string& target) {
  const platform::NoteFolderWriteOnExit noted;
  if (in < 0) return false;
  const std::string temporary = target + ".copy~";
  std::error_code ec;
  fs::remove(temporary, ec);
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    platform::CloseFile(in);
    return false;
  }
  bool ok = true;
  std::vector<unsigned char> block(kCopyBlock);
  for (;;) {
    const int64_t n = platform::ReadFile(in, block.data(), block.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (int64_t done = 0; done < n;) {
      const ssize_t w = ::write(out, block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (::close(out) != 0) ok = false;
  platform::CloseFile(in);
  if (ok) {
    fs::rename(temporary, target, ec);
    if (ec) ok = false;
  }
  if (!ok) fs::remove(temporary, ec);
  return ok;
}

// Moves the named entries from one folder to another; on failure moves back what was moved.
bool MoveEntries(const std::string& from, const std::string& to, const std::vector<std::string>& names) {
  const platform::NoteFolderWriteOnExit noted;
  std::error_code ec;
  for (size_t i = 0; i < names.size(); ++i) {
    fs::rename(Join(from, names[i]), Join(to, names[i]), ec);
    if (ec) {
      for (size_t j = 0; j < i; ++j) fs::rename(Join(to, names[j]), Join(from, names[j]), ec);
      return false;
    }
  }
  return true;
}

// A copy interrupted in the middle of a swap leaves the old contents in the backup folder and
// no target: put them back before anything else. Leftover staging folders are dropped.
void RecoverInterruptedSwap(const std::string& target, const std::string& staging, const std::string& backup) {
  const platform::NoteFolderWriteOnExit noted;
  std::error_code ec;
  if (Exists(backup)) {
    if (!Exists(target)) {
      fs::rename(backup, target, ec);
    } else {
      fs::remove_all(backup, ec);
    }
  }
  if (Exists(staging)) fs::remove_all(staging, ec);
}

int CopyFailed(std::string_view source, std::string_view target, int result) {
  std::string s(source), t(target);
  LogGeneral("CopyFolderFiles: cannot copy %s to %s\n", s.c_str(), t.c_str());
  return result;
}

}  // namespace

int DeleteFolderFiles(std::string_view folder) {
  const platform::NoteFolderWriteOnExit noted;
  std::string pattern(folder);
  pattern += "\\*";
  platform::DiskFind find;
  platform::FindEntry entry;
  if (!find.Start(pattern, entry)) return kFolderCannotSearch;
  std::string host = HostPath(folder);
  int result = kFolderOk;
  do {
    if (entry.isDirectory) continue;
    if (!platform::DeleteFile(Join(host, entry.name))) result = kFolderDeleteFailed;
  } while (find.Next(entry));
  return result;
}

bool CopyFileRaw(std::string_view source, std::string_view target) {
  std::string host = HostPath(target);
  if (host.empty()) return false;
  return CopyOpenFile(platform::OpenFileRead(source), host);
}

int CopyFolderFiles(std::string_view source, std::string_view target) {
  // A swap interrupted earlier is put right first, whatever this copy comes to.
  const std::string targetHost = HostPath(target);
  if (!targetHost.empty() && targetHost != "/") {
    RecoverInterruptedSwap(targetHost, targetHost + ".new~", targetHost + platform::kReplacedFolderSuffix);
  }
  // The source's files, listed before anything of the target is touched. Only ordinary files
  // are copied: a link, a device or a FIFO among them fails the copy.
  std::vector<std::string> files;
  std::string pattern(source);
  pattern += "\\*";
  platform::DiskFind find;
  platform::FindEntry entry;
  if (!find.Start(pattern, entry)) return CopyFailed(source, target, kFolderCannotSearch);
  const std::string sourceHost = HostPath(source);
  do {
    const platform::EntryKind kind = platform::HostEntryKind(Join(sourceHost, entry.name));
    if (kind == platform::EntryKind::kFolder) continue;
    if (kind != platform::EntryKind::kFile) {
      LogGeneral("CopyFolderFiles: %s\\%s is no ordinary file\n", std::string(source).c_str(), entry.name.c_str());
      return CopyFailed(source, target, kFolderCopyFailed);
    }
    files.push_back(entry.name);
  } while (find.Next(entry));
  return CopyFolderFiles(source, target, files);
}

int CopyFolderFiles(std::string_view source, std::string_view target, const std::vector<std::string>& files) {
  const platform::NoteFolderWriteOnExit noted;
  std::string sourceHost = HostPath(source);
  std::string targetHost = HostPath(target);
  if (sourceHost.empty() || targetHost.empty() || targetHost == "/") return CopyFailed(source, target, kFolderCopyFailed);
  std::string staging = targetHost + ".new~";
  std::string backup = targetHost + platform::kReplacedFolderSuffix;
  RecoverInterruptedSwap(targetHost, staging, backup);

  std::error_code ec;
  if (!fs::create_directory(staging, ec) || ec) return CopyFailed(source, target, kFolderCopyFailed);
  for (const std::string& name : files) {
    // Each name is one entry of the source: a name that is no plain file name would reach
    // beside it.
    const bool copied = platform::IsPlainFileName(name) &&
                        CopyOpenFile(platform::OpenHostFileNoFollow(Join(sourceHost, name)), Join(staging, name));
    if (!copied) {
      fs::remove_all(staging, ec);
      return CopyFailed(source, target, kFolderCopyFailed);
    }
  }

  // The target's own sub-folders move over into the new folder.
  bool targetExists = Exists(targetHost);
  std::vector<std::string> subFolders;
  if (targetExists) {
    for (fs::directory_iterator it(targetHost, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      if (it->is_directory(typeError)) subFolders.push_back(it->path().filename().string());
    }
    if (ec) {
      fs::remove_all(staging, ec);
      return CopyFailed(source, target, kFolderSwapFailed);
    }
    for (const std::string& name : subFolders) {
      if (Exists(Join(staging, name))) {  // a source file of the same name as a kept folder
        fs::remove_all(staging, ec);
        return CopyFailed(source, target, kFolderCopyFailed);
      }
    }
    if (!MoveEntries(targetHost, staging, subFolders)) {
      fs::remove_all(staging, ec);
      return CopyFailed(source, target, kFolderSwapFailed);
    }
  }
  if (!platform::ReplaceFolder(staging, targetHost)) {
    if (targetExists) MoveEntries(staging, targetHost, subFolders);
    fs::remove_all(staging, ec);
    return CopyFailed(source, target, kFolderSwapFailed);
  }
  return kFolderOk;
}

}  // namespace kvz
