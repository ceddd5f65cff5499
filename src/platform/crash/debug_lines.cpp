// Line look-up through libdw; see debug_lines.h.
#include "platform/crash/debug_lines.h"

#include <algorithm>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

namespace kvz::platform::crash {
namespace {

// Whether the address lies in a function of the program file: in a function symbol of its symbol
// table, or, in a file without one, in a section of code. The line table alone is not enough:
// the copies of inline functions that the linker discarded keep their rows at address 0, so an
// address of no code at all would be named after a header's line.
bool InFunction(Elf* elf, uint64_t address) {
  bool haveSymbols = false;
  bool inCode = false;
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr; section = elf_nextscn(elf, section)) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr) continue;
    if ((header.sh_flags & SHF_ALLOC) != 0 && (header.sh_flags & SHF_EXECINSTR) != 0 && address >= header.sh_addr &&
        address - header.sh_addr < header.sh_size) {
      inCode = true;
    }
    if (header.sh_type != SHT_SYMTAB || header.sh_entsize == 0) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (data == nullptr) continue;
    haveSymbols = true;
    const size_t count = header.sh_size / header.sh_entsize;
    for (size_t i = 0; i < count; ++i) {
      GElf_Sym symbol;
      if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) continue;
      const int type = GELF_ST_TYPE(symbol.st_info);
      if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF) continue;
      if (address >= symbol.st_value && address - symbol.st_value < std::max<uint64_t>(symbol.st_size, 1)) return true;
    }
  }
  return !haveSymbols && inCode;
}

}  // namespace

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
  if (!HasDebugInfo() || !InFunction(state_->elf, fileAddress)) return false;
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
