// The one program-wide implementation of an interface through which a lower layer reaches a
// higher one, or the program reaches a device, and a test may install another in its place.
// Every seam is listed, so that the start-up check can tell that each is served by the
// program's own implementation.
//
// A seam whose program implementation lives in its own layer names it as the default
// (`ServiceSeam<Service, &Program>`): it serves from the first call. A seam through which a
// lower layer reaches up has no default (`ServiceSeam<Service>`): the lower layer must not
// name code above it, so the program's start-up gives the seam its implementation
// (InstallProgram) before anything runs, and the seam's accessor can be defined beside its
// callers. Asked before that, such a seam stops the program with a message naming it.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace kvz {

// A seam as the start-up check sees it: the interface's name and whether the program's own
// implementation serves it now.
struct ServiceSeamEntry {
  std::string name;
  bool (*programServes)();
};

// Every seam of the program that is linked in, in no particular order.
const std::vector<ServiceSeamEntry>& AllServiceSeams();
// Adds a seam to the list (done by ServiceSeam itself); true.
bool RegisterServiceSeam(const char* mangledName, bool (*programServes)());
// Prints that the seam of the interface was asked before the program installed its
// implementation, and aborts: going on would call through nothing.
[[noreturn]] void ServiceSeamNotInstalled(const char* mangledName);

// The seam of `Service`. `Program`, when given, is a function that returns the program's
// implementation (a reference to a class derived from `Service`, made on first use).
template <class Service, auto Program = nullptr>
class ServiceSeam {
  static constexpr bool kHasDefault = !std::is_same_v<decltype(Program), std::nullptr_t>;

 public:
  static Service& Get() {
    static_cast<void>(registered_);
    if (Service* installed = Installed()) return *installed;
    return Own();
  }
  // Another implementation in place of the program's (not owned); null gives the program's
  // own back.
  static void Install(Service* service) { Installed() = service; }
  // The start-up: `Implementation` returns the program's own implementation (made on first
  // use, as a default would be), which serves from now on in place of any installed one. Only
  // for a seam without a default.
  template <auto Implementation>
  static void InstallProgram() {
    static_assert(!kHasDefault, "the seam names its program implementation already");
    static_cast<void>(registered_);
    Maker() = []() -> Service& { return Implementation(); };
    Installed() = nullptr;
  }
  static bool ProgramServes() {
    if constexpr (!kHasDefault) {
      if (Maker() == nullptr) return false;
    }
    Service* installed = Installed();
    return installed == nullptr || installed == &Own();
  }

 private:
  using MakerFunction = Service& (*)();
  static Service*& Installed() {
    static Service* installed = nullptr;
    return installed;
  }
  static MakerFunction& Maker() {
    static MakerFunction maker = nullptr;
    return maker;
  }
  static Service& Own() {
    if constexpr (kHasDefault) {
      return Program();
    } else {
      MakerFunction maker = Maker();
      if (maker == nullptr) ServiceSeamNotInstalled(typeid(Service).name());
      return maker();
    }
  }
  static inline const bool registered_ = RegisterServiceSeam(typeid(Service).name(), &ProgramServes);
};

// The program's own implementation of a seam whose program class needs nothing to be made: one
// `Program`, made on first use.
template <class Program>
Program& ProgramImplementation() {
  static Program own;
  return own;
}

}  // namespace kvz
