// Files written whole or not at all: see atomic_file.h.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/sys.h"

namespace kvz::platform {

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Open(std::string_view gamePath) {
  Abandon();
  const std::string host = ResolvePath(gamePath);
  if (host.empty() || host.back() == '/') return false;
  std::string name;
  UniqueFd folder = OpenGameParent(gamePath, name);
  if (!folder.Valid()) return false;
  std::string temporary = name + ".tmp" + std::to_string(::getpid());
  // Made anew in the checked folder: whatever an interrupted write (or anyone) left under that
  // name goes first, a link among it, so that nothing is written through one.
  ::unlinkat(folder.Get(), temporary.c_str(), 0);
  const int fd = ::openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  NoteFolderWrite();
  if (fd < 0) return false;
  fd_ = fd;
  folder_ = folder.Release();
  name_ = std::move(name);
  temporary_ = std::move(temporary);
  return true;
}

bool AtomicFileWriter::Write(const void* data, size_t length) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd_, bytes + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Abandon();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) return false;
  bool ok = ::fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (ok && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) ok = false;
  if (!ok) ::unlinkat(folder_, temporary_.c_str(), 0);
  NoteFolderWrite();
  Finish();
  return ok;
}

void AtomicFileWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlinkat(folder_, temporary_.c_str(), 0);
  NoteFolderWrite();
  Finish();
}

void AtomicFileWriter::Finish() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  name_.clear();
  temporary_.clear();
}

}  // namespace kvz::platform
