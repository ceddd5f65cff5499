// Line look-up through libdw; see debug_lines.h.
#include "platform/crash/debug_lines.h"

#include <elfutils/libdw.h>
#include <fcntl.h>
#include <libelf.h>
#include <unistd.h>

namespace kvz::platform::crash {

struct DebugLines::State {
  int fd = -1;
  Elf* elf = nullptr;
  Dwarf* dwarf = nullptr;

  ~State() {
    if (dwarf != nullptr) dwarf_end(dwarf);
    if (elf != nullptr) elf_end(elf);
    if (fd >= 0) ::close(fd);
  }
};

DebugLines::DebugLines() = default;
DebugLines::~DebugLines() = default;

DebugLines::Status DebugLines::Open(const std::string& path) {
  Close();
  if (elf_version(EV_CURRENT) == EV_NONE) return Status::kLibraryFailed;
  auto state = std::make_unique<State>();
  state->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (state->fd < 0) return Status::kCannotOpenFile;
  state->elf = elf_begin(state->fd, ELF_C_READ_MMAP, nullptr);
  if (state->elf == nullptr || elf_kind(state->elf) != ELF_K_ELF) return Status::kNotAProgramFile;
  // A file without debug information is still a program file: its look-ups find nothing.
  state->dwarf = dwarf_begin_elf(state->elf, DWARF_C_READ, nullptr);
  state_ = std::move(state);
  return Status::kOk;
}

void DebugLines::Close() { state_.reset(); }

bool DebugLines::IsOpen() const { return state_ != nullptr; }

bool DebugLines::HasDebugInfo() const { return state_ != nullptr && state_->dwarf != nullptr; }

bool DebugLines::Lookup(uint64_t fileAddress, SourceLine& out) {
  out = SourceLine();
  if (!HasDebugInfo()) return false;
  Dwarf_Die unit;
  if (dwarf_addrdie(state_->dwarf, fileAddress, &unit) == nullptr) return false;
  Dwarf_Line* line = dwarf_getsrc_die(&unit, fileAddress);
  if (line == nullptr) return false;
  int number = 0;
  Dwarf_Addr start = 0;
  const char* file = dwarf_linesrc(line, nullptr, nullptr);
  if (dwarf_lineno(line, &number) != 0 || dwarf_lineaddr(line, &start) != 0 || start > fileAddress) return false;
  out.file = file != nullptr ? file : "";
  if (out.file.size() > kMaxSourceFileName) out.file.resize(kMaxSourceFileName);
  out.line = number;
  out.displacement = static_cast<int32_t>(fileAddress - start);
  return true;
}

}  // namespace kvz::platform::crash
