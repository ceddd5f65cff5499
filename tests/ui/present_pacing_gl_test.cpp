// Presents of the renderer core on the OpenGL back end with its pacing on and a clock of the
// test's own: the main loop's frames wait for their deadline, the loading screens (start-up's
// precaching screen, a mission's loading screen) present at once and leave the pacing on.
#include <gtest/gtest.h>

#include <vector>

#include "render/font.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "support/temp_dir.h"
#include "ui/screens/screens.h"

namespace kvz {
namespace {

class PresentPacingGl : public test::GlDeviceTest<64, 48> {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (!backend_) return;
    ResetFonts();
    backend_->SetRetraceClock({[this] { return now_; }, [this](double until) {
                                 sleeps_.push_back(until);
                                 now_ = until;
                               }});
    backend_->SetRetraceWait(true);
  }
  void TearDown() override {
    ResetFonts();
    GlDeviceTest::TearDown();
  }
  void Frame(int present) {
    ASSERT_EQ(crBeginFrame(), 0);
    ASSERT_EQ(crEndFrame(present), 0);
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  double now_ = 50.0;
  std::vector<double> sleeps_;
};

TEST_F(PresentPacingGl, LoadingScreensPresentWithoutWaitingAndTheMainLoopsFramesWait) {
  // Three frames of the main loop: the second and third wait 1/60 s each.
  for (int i = 0; i < 3; ++i) Frame(1);
  ASSERT_EQ(sleeps_.size(), 2u);
  // Loading screens: no waits, however many.
  for (int i = 0; i < 10; ++i) Frame(kCrPresentUnpaced);
  for (int i = 0; i < 10; ++i) DrawPrecacheScreen(0.1f * static_cast<float>(i));
  for (int i = 0; i < 10; ++i) DrawLoadingFrame();
  EXPECT_EQ(sleeps_.size(), 2u);
  // The pacing stays on for the frames after them.
  EXPECT_TRUE(backend_->RetraceWait());
  Frame(1);
  EXPECT_EQ(sleeps_.size(), 3u);
}

}  // namespace
}  // namespace kvz
