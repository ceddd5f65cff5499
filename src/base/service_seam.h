// The one program-wide implementation of an interface through which a lower layer reaches a
// higher one, or the program reaches a device: the program's own implementation serves from the
// first call, and a test may install another in its place. Every seam is listed, so that the
// start-up check can tell that each is served by the program's own implementation.
#pragma once

#include <string>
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

// The seam of `Service` whose program implementation the function `Program` returns (a
// reference to a class derived from `Service`, made on first use).
template <class Service, auto Program>
class ServiceSeam {
 public:
  static Service& Get() {
    static_cast<void>(registered_);
    Service* installed = Installed();
    return installed != nullptr ? *installed : Program();
  }
  // Another implementation in place of the program's (not owned); null gives the program's
  // own back.
  static void Install(Service* service) { Installed() = service; }
  static bool ProgramServes() {
    Service* installed = Installed();
    return installed == nullptr || installed == static_cast<Service*>(&Program());
  }

 private:
  static Service*& Installed() {
    static Service* installed = nullptr;
    return installed;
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
