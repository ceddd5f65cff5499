// The seams: one through which a lower layer reaches up has no implementation until the program's
// start-up gives it one, and stops the program with the interface's name when asked before; a
// replacement serves until null gives the start-up's own back; a seam with a default serves it
// from the first call.
#include "base/service_seam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kvz {
namespace {

struct Probe {
  virtual ~Probe() = default;
  virtual int Answer() const = 0;
};

struct ProgramProbe final : Probe {
  int Answer() const override { return 1; }
};

struct OtherProbe final : Probe {
  int Answer() const override { return 2; }
};

// Seams of their own for each case, so that one case's start-up does not serve another's.
struct UnstartedProbe : Probe {};
struct StartedProbe : Probe {};

ProgramProbe& TheProgramProbe() { return ProgramImplementation<ProgramProbe>(); }

const ServiceSeamEntry* Listed(const std::string& name) {
  const auto& seams = AllServiceSeams();
  auto found = std::find_if(seams.begin(), seams.end(), [&](const ServiceSeamEntry& s) { return s.name == name; });
  return found != seams.end() ? &*found : nullptr;
}

using ServiceSeamDeathTest = ::testing::Test;

TEST_F(ServiceSeamDeathTest, ASeamAskedBeforeTheStartUpStopsTheProgramNamingItsInterface) {
  EXPECT_DEATH(ServiceSeam<UnstartedProbe>::Get(),
               "the seam of kvz::\\(anonymous namespace\\)::UnstartedProbe was asked for before the program "
               "installed its implementation");
  // Not served by the program's own, and listed as such for the start-up check.
  EXPECT_FALSE(ServiceSeam<UnstartedProbe>::ProgramServes());
  const ServiceSeamEntry* entry = Listed("kvz::(anonymous namespace)::UnstartedProbe");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->programServes());
}

TEST(ServiceSeamTest, TheStartUpsImplementationServesUntilReplacedAndComesBackWithNull) {
  using Seam = ServiceSeam<Probe>;
  Seam::InstallProgram<&TheProgramProbe>();
  EXPECT_EQ(&Seam::Get(), &TheProgramProbe());
  EXPECT_TRUE(Seam::ProgramServes());
  OtherProbe other;
  Seam::Install(&other);
  EXPECT_EQ(Seam::Get().Answer(), 2);
  EXPECT_FALSE(Seam::ProgramServes());
  const ServiceSeamEntry* entry = Listed("kvz::(anonymous namespace)::Probe");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->programServes());
  Seam::Install(nullptr);
  EXPECT_EQ(&Seam::Get(), &TheProgramProbe());
  EXPECT_TRUE(entry->programServes());
  // The start-up run again puts its own back in place of a replacement.
  Seam::Install(&other);
  Seam::InstallProgram<&TheProgramProbe>();
  EXPECT_EQ(Seam::Get().Answer(), 1);
  EXPECT_TRUE(Seam::ProgramServes());
}

StartedProbe& TheStartedDefault() {
  static struct : StartedProbe {
    int Answer() const override { return 3; }
  } own;
  return own;
}

TEST(ServiceSeamTest, ASeamWithADefaultServesItFromTheFirstCall) {
  using Seam = ServiceSeam<StartedProbe, &TheStartedDefault>;
  EXPECT_TRUE(Seam::ProgramServes());
  EXPECT_EQ(Seam::Get().Answer(), 3);
  struct Replacement : StartedProbe {
    int Answer() const override { return 4; }
  } replacement;
  Seam::Install(&replacement);
  EXPECT_EQ(Seam::Get().Answer(), 4);
  EXPECT_FALSE(Seam::ProgramServes());
  Seam::Install(nullptr);
  EXPECT_EQ(&Seam::Get(), &TheStartedDefault());
}

}  // namespace
}  // namespace kvz
