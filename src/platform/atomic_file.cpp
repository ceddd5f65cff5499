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
  std::string path = ResolvePath(gamePath);
  if (path.empty() || path.back() == '/') return false;
  std::string temporary = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  NoteFolderWrite();
  if (fd < 0) return false;
  fd_ = fd;
  path_ = std::move(path);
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
  if (ok && ::rename(temporary_.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temporary_.c_str());
  NoteFolderWrite();
  temporary_.clear();
  return ok;
}

void AtomicFileWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  NoteFolderWrite();
  temporary_.clear();
}

}  // namespace kvz::platform
