// A seam's test implementation that installs itself for its life.
#pragma once

namespace kvz::test {

// Base: the seam's interface (or a test double of it); Install: the seam's installer.
template <class Base, class Service, void (*Install)(Service*)>
class InstalledForLife : public Base {
 public:
  InstalledForLife() { Install(this); }
  ~InstalledForLife() override { Install(nullptr); }
  InstalledForLife(const InstalledForLife&) = delete;
  InstalledForLife& operator=(const InstalledForLife&) = delete;
};

}  // namespace kvz::test
