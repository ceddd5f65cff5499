// A file written under a temporary name beside its place and renamed over it once everything is
// written and on the disk, so that a broken write never stands as the finished file and the old
// contents stay until the new ones are complete.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvz::platform {

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  // A file neither committed nor abandoned is abandoned.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Starts the file at a game path (its folder must exist, and be reached through no link).
  // False when the temporary file cannot be created.
  bool Open(std::string_view gamePath);
  // Appends bytes; false (and the file is abandoned) when they cannot be written.
  bool Write(const void* data, size_t length);
  // Puts the file on the disk and in its place; false (nothing changed) when that fails.
  bool Commit();
  // Deletes the temporary file; the place keeps what it had.
  void Abandon();

 private:
  void Finish();

  int fd_ = -1;
  int folder_ = -1;  // the folder the file goes into, opened with no link on the way
  std::string name_;
  std::string temporary_;
};

}  // namespace kvz::platform
