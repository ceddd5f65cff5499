// The list of the program's seams: see service_seam.h.
#include "base/service_seam.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kvz {
namespace {

// Keeps the program-wide list of seams. A seam adds itself while static objects are initialised,
// so the list is a function-local static: it exists by the first push, whichever source file is
// initialised first. Names are demangled when stored and again for the abort message.
std::vector<ServiceSeamEntry>& Seams() {
  static std::vector<ServiceSeamEntry> seams;
  return seams;
}

// The interface's name as written in the code ("kvz::UiServices").
std::string Demangled(const char* mangled) {
  int status = 0;
  // The demangler allocates with malloc, so the pointer's deleter is free; a name it cannot decode
  // is returned as given.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

const std::vector<ServiceSeamEntry>& AllServiceSeams() { return Seams(); }

bool RegisterServiceSeam(const char* mangledName, bool (*programServes)()) {
  Seams().push_back(ServiceSeamEntry{Demangled(mangledName), programServes});
  return true;
}

void ServiceSeamNotInstalled(const char* mangledName) {
  std::fprintf(stderr,
               "kvz: the seam of %s was asked for before the program installed its implementation "
               "(InstallProgramServices runs at the program's start)\n",
               Demangled(mangledName).c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kvz
