// POSIX implementation of the operating-system layer: Windows path rules over a case-sensitive
// file system, FindFirstFile-style search, the tick counter and the C runtime behaviours.
#include "platform/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/atomic_file.h"

namespace kvz::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::atomic<bool> g_componentWalk{false};

// One component after the other from the working folder (or the root), each openat'd with
// O_NOFOLLOW: the folders on the way with O_PATH | O_DIRECTORY (a link among them fails with
// ENOTDIR or ELOOP), the last with the caller's flags.
int OpenWalkingComponents(const std::string& hostPath, int flags, mode_t mode) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < hostPath.size();) {
    size_t end = hostPath.find('/', i);
    if (end == std::string::npos) end = hostPath.size();
    if (end > i) parts.emplace_back(hostPath.substr(i, end - i));
    i = end + 1;
  }
  const bool absolute = !hostPath.empty() && hostPath[0] == '/';
  if (parts.empty()) return ::open(absolute ? "/" : ".", flags | O_CLOEXEC, mode);
  int at = absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
  if (absolute && at < 0) return -1;
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    const int next = ::openat(at, parts[k].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    if (at != AT_FDCWD) ::close(at);
    if (next < 0) {
      errno = error;
      return -1;
    }
    at = next;
  }
  const int fd = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  const int error = errno;
  if (at != AT_FDCWD) ::close(at);
  errno = error;
  return fd;
}

// A host path relative to the working folder, opened with no link followed; see sys.h.
int OpenNoLinks(const std::string& hostPath, int flags, mode_t mode) {
  if (hostPath.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (hostPath[0] == '/') return ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  static std::atomic<bool> kernelWalks{true};
  if (!g_componentWalk.load(std::memory_order_relaxed) && kernelWalks.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, hostPath.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != E2BIG && errno != EPERM)) return static_cast<int>(fd);
    kernelWalks = false;  // a kernel (or a filter) without openat2: the walk below does its work
  }
#endif
  return OpenWalkingComponents(hostPath, flags, mode);
}

// What the path is, without following a link in any of its components.
bool StatNoLinks(const std::string& hostPath, struct stat& st) {
  const int fd = OpenNoLinks(hostPath, O_PATH | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  return known;
}

// The entry itself: a link is seen as the link (its folder must be no link either).
bool LstatPath(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// The names in a folder, as read at one moment.
struct FolderListing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  std::vector<std::string> names;
  bool unsettled = false;  // modified just before it was read: kept only while trusted
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Listings of the folders the case-insensitive resolution has read. A path of the archive that
// has no loose copy is looked for among the loose files first, so the start of a game read the
// same folder ("data") hundreds of times over. A listing is used again while the folder's
// modification and change times are those it was read at: adding, removing or renaming an entry
// changes them. A folder modified within the last two seconds is read again every time, as its
// clock may not yet have ticked since a change that came just before or after the listing.
// A folder inside a trusted one (TrustedFolder) is read once and its listing used without
// asking the disk, until the program writes something (NoteFolderWrite) or the trust ends.
class FolderListings {
 public:
  static constexpr size_t kMaxFolders = 512;
  static constexpr time_t kSettledSeconds = 2;

  // Calls `use` with the names of the folder; false (and no call) when it cannot be read.
  template <typename Use>
  bool With(const std::string& folder, Use&& use) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = listings_.find(folder);
    const bool trusted = TrustedLocked(folder);
    if (trusted && it != listings_.end()) {
      use(it->second.names);
      return true;
    }
    // The folder opened with no link on its way: a listing is never read through one.
    const UniqueFd opened(OpenNoLinks(folder.empty() ? std::string(".") : folder, O_RDONLY | O_DIRECTORY, 0));
    struct stat st;
    if (!opened.Valid() || ::fstat(opened.Get(), &st) != 0) return false;
    if (it != listings_.end() && !it->second.unsettled && it->second.device == st.st_dev &&
        it->second.inode == st.st_ino && SameTime(it->second.modified, st.st_mtim) &&
        SameTime(it->second.changed, st.st_ctim)) {
      use(it->second.names);
      return true;
    }
    FolderListing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    const int listed = ::dup(opened.Get());
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
      if (listed >= 0) ::close(listed);
      return false;
    }
    while (dirent* e = ::readdir(dir)) listing.names.emplace_back(e->d_name);
    ::closedir(dir);
    use(listing.names);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    listing.unsettled = now.tv_sec - st.st_mtim.tv_sec <= kSettledSeconds;
    if (listing.unsettled && !trusted) {
      if (it != listings_.end()) listings_.erase(it);
      return true;
    }
    if (listings_.size() >= kMaxFolders) listings_.clear();
    listings_[folder] = std::move(listing);
    return true;
  }

  // Whether the host folder (relative to the working folder) is a trusted one or inside one.
  bool Trusted(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    return TrustedLocked(folder);
  }
  // Whether `component` of the working folder is a trusted folder, by its host name.
  bool TrustedTop(const std::string& component) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(trusted_.begin(), trusted_.end(), component) != trusted_.end();
  }

  // The folder's listings are read anew from here on, then kept: one read before may be stale.
  void Trust(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    trusted_.push_back(folder);
    DropTrustedLocked();
  }
  void EndTrust(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(trusted_.begin(), trusted_.end(), folder);
    if (it != trusted_.end()) trusted_.erase(it);
  }
  // Drops the listings of the trusted folders: they are read again at their next use.
  void Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    DropTrustedLocked();
  }
  // The working folder changed: relative names now name other folders.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    listings_.clear();
    trusted_.clear();
  }

 private:
  void DropTrustedLocked() {
    if (trusted_.empty()) return;
    for (auto it = listings_.begin(); it != listings_.end();) {
      it = TrustedLocked(it->first) ? listings_.erase(it) : std::next(it);
    }
  }
  bool TrustedLocked(const std::string& folder) const {
    for (const std::string& top : trusted_) {
      if (folder.size() >= top.size() && folder.compare(0, top.size(), top) == 0 &&
          (folder.size() == top.size() || folder[top.size()] == '/')) {
        return true;
      }
    }
    return false;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, FolderListing> listings_;
  std::vector<std::string> trusted_;  // host names of trusted folders of the working folder
};

FolderListings& Listings() {
  static FolderListings listings;
  return listings;
}

// Finds a folder entry whose name equals `component`: the exact name when the listing holds
// it, else a case-insensitive match, the first in sorted order, so the choice does not depend
// on the folder's listing order (`found` stays as it is without one). False when the folder
// cannot be read.
bool FindInFolder(const std::string& folder, const std::string& component, std::string& found) {
  bool any = false, exact = false;
  std::string best;
  const bool read = Listings().With(folder, [&](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (name == component) {
        exact = true;
        return;
      }
      if (EqualsI(name, component)) {
        if (!any || name < best) best = name;
        any = true;
      }
    }
  });
  if (exact) {
    found = component;
  } else if (any) {
    found = best;
  }
  return read;
}

std::string JoinHost(const std::string& base, const std::string& component) {
  if (base.empty()) return component;
  if (base == "/") return "/" + component;
  return base + "/" + component;
}

// ---------------------------------------------------------------- paths

// ResolvePath; `complete` tells whether every component was found on disk (else the path names
// nothing that exists, and no open or stat of it needs to ask).
std::string Resolve(std::string_view gamePath, bool& complete) {
  const bool absolute = !gamePath.empty() && IsSeparator(gamePath[0]);
  // Resolved components so far; ".." removes the last one as Windows folds paths, before any
  // look-up, so "a\..\b" needs no folder "a" on disk.
  std::vector<std::string> parts;
  size_t leadingUp = 0;  // ".." that climb above the start of a relative path
  // The first `onDisk` parts exist; below a missing component nothing can, so no look-up.
  size_t onDisk = 0;
  // A link found on the way: nothing below it is looked up (it would be looked up through the
  // link), and the path names nothing the game may use.
  bool belowLink = false;
  auto joined = [&] {
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < leadingUp; ++k) out = JoinHost(out, "..");
    for (const std::string& part : parts) out = JoinHost(out, part);
    return out;
  };
  size_t i = 0;
  while (i < gamePath.size()) {
    while (i < gamePath.size() && IsSeparator(gamePath[i])) ++i;
    size_t end = i;
    while (end < gamePath.size() && !IsSeparator(gamePath[end])) ++end;
    std::string component(gamePath.substr(i, end - i));
    i = end;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      } else if (!absolute) {
        ++leadingUp;
      }
      onDisk = std::min(onDisk, parts.size());
      continue;
    }
    if (onDisk == parts.size() && !belowLink) {
      std::string base = joined();
      struct stat st;
      st.st_mode = 0;
      std::string found;
      // The exact name first; else a case-insensitive match (`found` stays empty without one).
      if (base.empty() && !absolute && Listings().TrustedTop(component)) {
        found = component;  // a trusted folder of the working folder, found when it was trusted
      } else if (Listings().Trusted(base)) {
        // The kept listing answers; a folder that cannot be listed is passed by its exact name.
        if (!FindInFolder(base, component, found) && LstatPath(JoinHost(base, component), st)) found = component;
      } else if (LstatPath(JoinHost(base, component), st)) {
        found = component;
      } else if (FindInFolder(base, component, found) && !found.empty()) {
        if (!LstatPath(JoinHost(base, found), st)) st.st_mode = 0;
      }
      if (!found.empty()) {
        parts.push_back(found);
        ++onDisk;
        // An absolute path is the program's own (see OpenHostNoLinks) and is taken as it stands.
        belowLink = !absolute && S_ISLNK(st.st_mode);
        continue;
      }
    }
    parts.push_back(component);
  }
  std::string result = joined();
  complete = onDisk == parts.size();
  // A relative path that folds away entirely ("a\..", ".") names the working folder.
  if (result.empty() && !gamePath.empty()) result = ".";
  if (gamePath.size() > 1 && IsSeparator(gamePath.back()) && result.back() != '/') result += '/';
  return result;
}

}  // namespace

std::string ResolvePath(std::string_view gamePath) {
  bool complete = false;
  return Resolve(gamePath, complete);
}

TrustedFolder::TrustedFolder(std::string_view folder) {
  // Only a folder that is there is trusted, under the name the disk gives it.
  bool complete = false;
  std::string host = Resolve(folder, complete);
  if (!complete || host.empty() || host.find('/') != std::string::npos || host == "." || host == "..") return;
  struct stat st;
  if (!LstatPath(host, st) || !S_ISDIR(st.st_mode)) return;  // a link is no folder of the game's
  folder_ = std::move(host);
  Listings().Trust(folder_);
}

TrustedFolder::~TrustedFolder() {
  if (!folder_.empty()) Listings().EndTrust(folder_);
}

void NoteFolderWrite() { Listings().Written(); }

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::string GameFolderPathFault(std::string_view gamePath) {
  if (gamePath.empty()) return "an empty path";
  if (IsSeparator(gamePath[0])) return "an absolute path";
  size_t i = 0;
  while (i <= gamePath.size()) {
    size_t end = i;
    while (end < gamePath.size() && !IsSeparator(gamePath[end])) ++end;
    const std::string_view component = gamePath.substr(i, end - i);
    // One trailing separator names the same folder; an empty component elsewhere does not.
    if (!(component.empty() && end == gamePath.size() && i > 0) && !IsPlainFileName(component)) {
      if (component == "..") return "a path that climbs out of its folder";
      if (component.find(':') != std::string_view::npos) return "a path with a drive or a colon";
      return "a path with a component that is no plain name";
    }
    i = end + 1;
  }
  return {};
}

bool IsGameFolderPath(std::string_view gamePath) { return GameFolderPathFault(gamePath).empty(); }

// ---------------------------------------------------------------- files

namespace {

// A descriptor of an ordinary file, opened without waiting on a FIFO and put back to blocking
// reads; -1 for anything else.
int CheckedRegular(int fd);

int OpenRegular(const std::string& path, int extraFlags) {
  return CheckedRegular(OpenNoLinks(path, O_RDONLY | O_NONBLOCK | extraFlags, 0));
}

// The descriptor when it is an ordinary file (put back to blocking reads), else closed: -1.
int CheckedRegular(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenFileRead(std::string_view gamePath) {
  bool complete = false;
  std::string path = Resolve(gamePath, complete);
  if (path.empty() || !complete) return -1;
  return OpenRegular(path, 0);
}

int OpenHostFileNoFollow(const std::string& hostPath) {
  if (hostPath.empty()) return -1;
  return OpenRegular(hostPath, O_NOFOLLOW);
}

bool ListHostFolder(const std::string& hostFolder, std::vector<std::string>& names) {
  names.clear();
  const UniqueFd folder(OpenNoLinks(hostFolder.empty() ? std::string(".") : hostFolder, O_RDONLY | O_DIRECTORY, 0));
  return folder.Valid() && ListFolder(folder.Get(), names);
}

namespace {

EntryKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  if (S_ISFIFO(st.st_mode)) return EntryKind::kFifo;
  if (S_ISSOCK(st.st_mode)) return EntryKind::kSocket;
  return EntryKind::kDevice;
}

// The folder a host path's last component lies in, opened with no link on the way, and that
// component. Invalid for a path without a last component.
UniqueFd OpenHostParent(const std::string& hostPath, std::string& leaf) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t cut = path.rfind('/');
  leaf = cut == std::string::npos ? path : path.substr(cut + 1);
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf == "/") return UniqueFd();
  const std::string parent = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
  return UniqueFd(OpenNoLinks(parent, O_RDONLY | O_DIRECTORY, 0));
}

}  // namespace

EntryKind HostEntryKind(const std::string& hostPath) {
  std::string leaf;
  const UniqueFd parent = OpenHostParent(hostPath, leaf);
  if (!parent.Valid()) return EntryKind::kMissing;
  return EntryKindIn(parent.Get(), leaf);
}

// ---------------------------------------------------------------- paths walked by descriptors

int OpenHostNoLinks(const std::string& hostPath, int flags, unsigned mode) {
  return OpenNoLinks(hostPath, flags, static_cast<mode_t>(mode));
}

void UseComponentWalk(bool on) { g_componentWalk = on; }

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

UniqueFd OpenGameFolder(std::string_view gamePath) {
  bool complete = false;
  std::string host = Resolve(gamePath, complete);
  if (!complete || host.empty()) return UniqueFd();
  return UniqueFd(OpenNoLinks(host, O_RDONLY | O_DIRECTORY, 0));
}

UniqueFd OpenGameParent(std::string_view gamePath, std::string& leaf) {
  leaf.clear();
  const std::string host = ResolvePath(gamePath);
  return OpenHostParent(host, leaf);
}

std::string LinkInGamePath(std::string_view gamePath) {
  // The path as written, cut after each component in turn; the first one that resolves to a
  // link is the one to name.
  for (size_t i = 0; i <= gamePath.size(); ++i) {
    if (i < gamePath.size() && !IsSeparator(gamePath[i])) continue;
    if (i == 0 || IsSeparator(gamePath[i - 1])) continue;
    const std::string_view prefix = gamePath.substr(0, i);
    bool complete = false;
    const std::string host = Resolve(prefix, complete);
    if (!complete) return {};
    struct stat st;
    if (!LstatPath(host, st)) return {};
    if (S_ISLNK(st.st_mode)) return std::string(prefix);
  }
  return {};
}

std::string LinkRefusal(std::string_view link) {
  return std::string(link) +
         " is a link to somewhere else, and the game reads and writes only through folders and files of its own: "
         "put the folder or file itself there (or remove the link)";
}

EntryKind EntryKindIn(int folderFd, const std::string& name, uint64_t* size) {
  struct stat st;
  if (folderFd < 0 || name.empty() || ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::kMissing;
  }
  if (size != nullptr) *size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  return KindOf(st);
}

int OpenFileIn(int folderFd, const std::string& name) {
  if (folderFd < 0 || name.empty() || name.find('/') != std::string::npos) return -1;
  return CheckedRegular(::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
}

bool ListFolder(int folderFd, std::vector<std::string>& names) {
  names.clear();
  if (folderFd < 0) return false;
  // A descriptor of its own for the listing (closedir closes it), from the folder's start.
  const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    if (listed >= 0) ::close(listed);
    return false;
  }
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

UniqueFd MakeFolderIn(int folderFd, const std::string& name) {
  if (folderFd < 0 || name.empty() || name.find('/') != std::string::npos) return UniqueFd();
  const bool made = ::mkdirat(folderFd, name.c_str(), 0755) == 0;
  if (made) NoteFolderWrite();
  return UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

namespace {

// Removes an entry, a folder's contents first (each opened with no link followed).
bool RemoveTreeAt(int folderFd, const std::string& name, int depth) {
  struct stat st;
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    const UniqueFd inner(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.Valid()) return false;
    std::vector<std::string> names;
    if (depth > 256 || !ListFolder(inner.Get(), names)) return false;
    bool ok = true;
    for (const std::string& entry : names) ok = RemoveTreeAt(inner.Get(), entry, depth + 1) && ok;
    return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
  }
  return ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace

bool RemoveTreeIn(int folderFd, const std::string& name) {
  if (folderFd < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  const bool removed = RemoveTreeAt(folderFd, name, 0);
  NoteFolderWrite();
  return removed;
}

int64_t ReadFile(int fd, void* destination, uint64_t length) {
  uint64_t done = 0;
  auto* out = static_cast<unsigned char*>(destination);
  while (done < length) {
    ssize_t n = ::read(fd, out + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t SeekFile(int fd, int64_t offset, int origin) {
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t FileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void CloseFile(int fd) {
  if (fd >= 0) ::close(fd);
}

namespace {

// Stats the game path; false without asking the disk when a folder's listing lacks a component.
bool StatGamePath(std::string_view gamePath, struct stat& st) {
  bool complete = false;
  const std::string path = Resolve(gamePath, complete);
  return complete && StatNoLinks(path, st);
}

}  // namespace

int64_t FileSizeAt(std::string_view gamePath) {
  struct stat st;
  if (!StatGamePath(gamePath, st) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileExists(std::string_view gamePath) {
  struct stat st;
  return StatGamePath(gamePath, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view gamePath) {
  struct stat st;
  return StatGamePath(gamePath, st) && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(std::string_view gamePath, std::string& out) {
  int fd = OpenFileRead(gamePath);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  bool ok = true;
  for (;;) {
    int64_t n = ReadFile(fd, buf, sizeof buf);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool WriteFileAtomic(std::string_view gamePath, std::string_view data) {
  AtomicFileWriter file;
  return file.Open(gamePath) && file.Write(data.data(), data.size()) && file.Commit();
}

bool CreateDirectory(std::string_view gamePath) {
  std::string leaf;
  const UniqueFd parent = OpenGameParent(gamePath, leaf);
  if (!parent.Valid()) return false;
  // Made in the folder it was checked to be in; what has the name already must be a folder
  // itself, not a link to one.
  return MakeFolderIn(parent.Get(), leaf).Valid();
}

bool CreateDirectories(std::string_view gamePath) {
  std::string path = ResolvePath(gamePath);
  if (path.empty()) return false;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path[0] == '/') {
    // An absolute path is the program's own (the settings' folder in the home folder, which
    // may well lie behind a link): made as it stands, as OpenHostNoLinks opens such paths.
    for (size_t i = 1; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == '/') {
        const bool failed = ::mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST;
        NoteFolderWrite();
        if (failed) return false;
      }
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // Each folder made (or found) in the one before it, by descriptors: a link on the way stops.
  UniqueFd at(OpenNoLinks(std::string("."), O_RDONLY | O_DIRECTORY, 0));
  for (size_t i = 0; i < path.size() && at.Valid();) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(i, end - i);
    i = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      at = UniqueFd(::openat(at.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      continue;
    }
    at = MakeFolderIn(at.Get(), component);
  }
  return at.Valid();
}

bool DeleteFile(std::string_view gamePath) {
  std::string leaf;
  const UniqueFd parent = OpenGameParent(gamePath, leaf);
  struct stat st;
  if (!parent.Valid() || ::fstatat(parent.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
    return false;
  }
  // A link's own mode means nothing, and a chmod through it would change the file it points at.
  if (!S_ISLNK(st.st_mode)) ::fchmodat(parent.Get(), leaf.c_str(), st.st_mode | S_IWUSR, AT_SYMLINK_NOFOLLOW);
  const bool removed = ::unlinkat(parent.Get(), leaf.c_str(), 0) == 0;
  NoteFolderWrite();
  return removed;
}

bool RemoveFolderTree(std::string_view gamePath) {
  std::string leaf;
  const UniqueFd parent = OpenGameParent(gamePath, leaf);
  if (!parent.Valid()) return errno == ENOENT;
  return RemoveTreeIn(parent.Get(), leaf);
}

bool ReplaceFolder(std::string_view preparedGamePath, std::string_view targetGamePath) {
  std::string preparedLeaf, targetLeaf;
  const UniqueFd preparedParent = OpenGameParent(preparedGamePath, preparedLeaf);
  const UniqueFd targetParent = OpenGameParent(targetGamePath, targetLeaf);
  return ReplaceFolderIn(preparedParent.Get(), preparedLeaf, targetParent.Get(), targetLeaf);
}

bool ReplaceFolderIn(int preparedFolderFd, const std::string& prepared, int targetFolderFd, const std::string& target) {
  struct Noted {
    ~Noted() { NoteFolderWrite(); }
  } noted;
  if (preparedFolderFd < 0 || targetFolderFd < 0 || target.empty() || target.find('/') != std::string::npos) return false;
  if (EntryKindIn(preparedFolderFd, prepared) != EntryKind::kFolder) return false;
  const std::string aside = target + kReplacedFolderSuffix;
  const int t = targetFolderFd;
  const bool targetExists = EntryKindIn(t, target) != EntryKind::kMissing;
  if (targetExists) {
    RemoveTreeIn(t, aside);
    if (::renameat(t, target.c_str(), t, aside.c_str()) != 0) return false;
  }
  if (::renameat(preparedFolderFd, prepared.c_str(), t, target.c_str()) != 0) {
    if (targetExists) ::renameat(t, aside.c_str(), t, target.c_str());
    return false;
  }
  if (targetExists) RemoveTreeIn(t, aside);
  return true;
}

std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return WorkingDirectory();
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : exe.substr(0, slash);
}

bool SetWorkingDirectory(std::string_view hostPath) {
  std::string path(hostPath);
  const bool moved = ::chdir(path.c_str()) == 0;
  if (moved) Listings().Clear();
  return moved;
}

std::string WorkingDirectory() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// ---------------------------------------------------------------- one program per folder

FolderLock::~FolderLock() { Release(); }

FolderLock::Result FolderLock::Take(const std::string& hostFolder) {
  Release();
  const int fd = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::kUnavailable;
  // A lock of the open folder, not of a file in it: the lock goes with the process, however
  // it ends, and leaves nothing behind.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Result::kHeldElsewhere : Result::kUnavailable;
  }
  fd_ = fd;
  return Result::kTaken;
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of the open folder drops its lock
  fd_ = -1;
}

// ---------------------------------------------------------------- search

namespace {

bool MatchFrom(std::string_view p, std::string_view n) {
  // Iterative glob with single-star backtracking.
  size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && ToLowerAscii(p[pi]) == ToLowerAscii(n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool MatchOsWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (MatchFrom(pattern, name)) return true;
  // "name.*" also finds "name" itself, as the Windows search does.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

bool DiskFind::Start(std::string_view gamePathPattern, FindEntry& first) {
  Close();
  size_t cut = gamePathPattern.find_last_of("\\/");
  std::string_view folder = cut == std::string_view::npos ? std::string_view() : gamePathPattern.substr(0, cut);
  std::string_view pattern = cut == std::string_view::npos ? gamePathPattern : gamePathPattern.substr(cut + 1);
  if (pattern.empty()) return false;
  bool complete = true;
  std::string hostFolder = folder.empty() ? (cut == 0 ? std::string("/") : std::string(".")) : Resolve(folder, complete);
  if (!complete) return false;
  // The folder opened with no link on its way, and each entry looked at as it is: a link is
  // listed (a file of no size) but never followed, so its target is neither listed nor read.
  const int folderFd = OpenNoLinks(hostFolder, O_RDONLY | O_DIRECTORY, 0);
  DIR* dir = folderFd >= 0 ? ::fdopendir(folderFd) : nullptr;
  if (!dir) {
    if (folderFd >= 0) ::close(folderFd);
    return false;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (!MatchOsWildcard(pattern, name)) continue;
    FindEntry entry;
    entry.name = std::string(name);
    struct stat st;
    if (::fstatat(folderFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.isDirectory = S_ISDIR(st.st_mode);
      entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    }
    entries_.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries_.begin(), entries_.end(), [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  index_ = 0;
  return Next(first);
}

bool DiskFind::Next(FindEntry& next) {
  if (index_ >= entries_.size()) return false;
  next = entries_[index_++];
  return true;
}

void DiskFind::Close() {
  entries_.clear();
  index_ = 0;
}

// ---------------------------------------------------------------- memory

void PrepareHeap(std::size_t bytes) {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [bytes] {
    // Every block of the start (the largest about 1.2 MB) below the mapping threshold, in
    // pieces below it too, so that they come from the heap's end.
    constexpr std::size_t kMappedFrom = std::size_t{4} << 20;
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    constexpr std::size_t kDefaultTopPad = std::size_t{128} << 10;  // the C library's own
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
    // The heap never gives its end back: the thread below reads the pages it maps in, and a
    // page given back meanwhile would fault. The process's peak is the same either way.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    // Only the heap's own growth is mapped in: the span between its ends before and after,
    // which nothing but the allocator uses. It grows in one step, by a block and a padding of
    // `bytes`, so that nothing in the growth is written but the block's header and the end's:
    // the large pages below need 2 MB spans that nothing has touched yet.
    std::vector<void*> pieces;
    pieces.reserve(bytes / kPiece + 1);
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    void* grown = std::malloc(kPiece);
    mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
    if (grown != nullptr) pieces.push_back(grown);
    // Where the heap did not grow so (the block came from the free ones, or there was no room
    // for the padding), it grows block by block.
    for (std::size_t made = reinterpret_cast<std::uintptr_t>(::sbrk(0)) - before; made < bytes; made += kPiece) {
      void* piece = std::malloc(kPiece);
      if (piece == nullptr) break;
      pieces.push_back(piece);
    }
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) std::free(*it);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (before + page - 1) / page * page;
    const std::uintptr_t end = after / page * page;
    if (before == static_cast<std::uintptr_t>(-1) || end <= begin) return;
    // The whole 2 MB spans of the growth as large pages: one fault maps a span in and clears it
    // at once, and a first touch of a page in it then costs about a microsecond, where a fresh
    // small page costs 8-17 in this kind of virtual machine even mapped in ahead. Where the
    // kernel gives no large pages, the spans are mapped in page by page as the ends are.
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const std::uintptr_t largeBegin = std::min(end, (begin + kLarge - 1) / kLarge * kLarge);
    const std::uintptr_t largeEnd = std::max(largeBegin, end / kLarge * kLarge);
    if (largeBegin < largeEnd) (void)::madvise(reinterpret_cast<void*>(largeBegin), largeEnd - largeBegin, MADV_HUGEPAGE);
    // MADV_POPULATE_WRITE maps the pages as a write would, without writing: the allocator may
    // hand them out meanwhile. A virtual machine that shadows the page tables still stops at the
    // first touch of each small page mapped so (about as long as a fault): a read of one byte
    // per page takes that stop here, off the caller's thread; the byte read is thrown away,
    // whoever writes there meanwhile. A kernel without it (before 5.14) refuses, and the pages
    // fault one by one as before (a read alone would map the shared zero page only).
#if defined(MADV_POPULATE_WRITE)
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23;
#endif
    try {
      std::thread([begin, end, page, largeBegin, largeEnd] {
        // The mapping at the caller's priority. MADV_POPULATE_WRITE holds the process's memory
        // map, which the others' mappings (the GL driver's libraries loading beside it) wait
        // for: a megabyte at a time, so that they wait for one piece at most. A large span is
        // mapped in by a fault instead, which holds its own mapping only: a write of nothing
        // (adding zero atomically keeps whatever another thread writes there meanwhile); the
        // populate after it finds the span mapped (or maps its small pages where it is none).
        auto populate = [](std::uintptr_t from, std::uintptr_t to) {
          constexpr std::uintptr_t kStep = std::uintptr_t{1} << 20;
          for (; from < to; from += kStep) {
            if (::madvise(reinterpret_cast<void*>(from), std::min(to, from + kStep) - from, kPopulateWrite) != 0) return false;
          }
          return true;
        };
        if (!populate(begin, largeBegin)) return;
        for (std::uintptr_t span = largeBegin; span < largeEnd; span += kLarge) {
          (void)__atomic_fetch_add(reinterpret_cast<char*>(span), 0, __ATOMIC_RELAXED);
          if (!populate(span, span + kLarge)) return;
        }
        if (!populate(largeEnd, end)) return;
        // The touching only on a processor that would idle otherwise: the start's own threads
        // (the main one, the GL driver's loading) come first, and a page not reached yet is
        // touched by whoever needs it, as before.
        sched_param idle{};
        ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &idle);
        for (std::uintptr_t p = begin; p < end; p += page) (void)*reinterpret_cast<const volatile char*>(p);
      }).detach();
    } catch (const std::system_error&) {
    }
  });
#else
  (void)bytes;
#endif
}

// ---------------------------------------------------------------- time

namespace {

std::function<uint32_t()>& TickSource() {
  static std::function<uint32_t()> source;
  return source;
}

}  // namespace

uint32_t GetTickCount() {
  if (auto& source = TickSource()) return source();
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SetTickCountSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {
std::function<bool(LocalTimeFields&)>& LocalTimeSource() {
  static std::function<bool(LocalTimeFields&)> source;
  return source;
}
}  // namespace

bool LocalTime(LocalTimeFields& out) {
  if (LocalTimeSource()) return LocalTimeSource()(out);
  time_t now = ::time(nullptr);
  tm local;
  if (now == static_cast<time_t>(-1) || !::localtime_r(&now, &local)) return false;
  out.year = 1900 + local.tm_year;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  return true;
}

void SetLocalTimeSource(std::function<bool(LocalTimeFields&)> source) { LocalTimeSource() = std::move(source); }

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  name[sizeof name - 1] = '\0';
  return name;
}

std::string CtimeNow() {
  time_t now = ::time(nullptr);
  tm local;
  ::localtime_r(&now, &local);
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                1900 + local.tm_year);
  return buf;
}

// ---------------------------------------------------------------- debugger output

namespace {

std::function<void(std::string_view)>& DebugSink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

}  // namespace

void OutputDebugString(std::string_view text) {
  if (auto& sink = DebugSink()) {
    sink(text);
    return;
  }
  static const bool toStderr = std::getenv("KVZ_DEBUG_OUTPUT") != nullptr;
  if (toStderr) std::fwrite(text.data(), 1, text.size(), stderr);
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) { DebugSink() = std::move(sink); }

// ---------------------------------------------------------------- C runtime

namespace {
uint32_t g_randState = 1;
}

int RandFrom(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

int Rand() { return RandFrom(g_randState); }

void SRand(uint32_t seed) { g_randState = seed; }

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int StrCmpI(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
    int cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsI(std::string_view a, std::string_view b) { return a.size() == b.size() && StrCmpI(a, b) == 0; }

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

size_t DecimalPrefixLength(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    size_t j = i + 1;
    size_t frac = 0;
    while (j < t.size() && IsDigit(t[j])) ++j, ++frac;
    if (digits + frac == 0) return 0;
    i = j;
    digits += frac;
  }
  if (digits == 0) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t exp = 0;
    while (j < t.size() && IsDigit(t[j])) ++j, ++exp;
    if (exp > 0) i = j;
  }
  return i;
}

double StrToDoubleC(const char* text, const char** end) {
  const char* p = text;
  while (IsCBlank(*p)) ++p;
  size_t n = DecimalPrefixLength(std::string_view(p, std::strlen(p)));
  if (n == 0) {
    if (end) *end = text;
    return 0.0;
  }
  std::string number(p, n);
  double value = std::strtod(number.c_str(), nullptr);  // the prefix is plain decimal: locale "C"
  if (end) *end = p + n;
  return value;
}

int32_t StrToIntC(const char* text, const char** end) {
  const char* p = text;
  while (IsCBlank(*p)) ++p;
  bool negative = false;
  const char* start = p;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!IsDigit(*p)) {
    if (end) *end = text;
    (void)start;
    return 0;
  }
  int64_t value = 0;
  while (IsDigit(*p)) {
    if (value <= 0x80000000LL) value = value * 10 + (*p - '0');
    ++p;
  }
  if (end) *end = p;
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) return 0x7FFFFFFF;
  if (value < -0x80000000LL) return static_cast<int32_t>(-0x80000000LL);
  return static_cast<int32_t>(value);
}

}  // namespace kvz::platform
