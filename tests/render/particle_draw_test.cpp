// The particle pass: which particles are drawn (some size, visible, a known shape) and with
// which of the renderer's particle quads.
#include <gtest/gtest.h>

#include "datakit/particle_writer.h"
#include "platform/sys.h"
#include "render/particle.h"
#include "render/particle_emitter.h"
#include "renderer_fixture.h"

namespace kvz::test {
namespace {

using datakit::FloatKey;
using datakit::ParticleSetBuilder;

// Runs the particle pass on a live test renderer and checks what it leaves behind: the number of
// sorted batches it queued and the device render state. Each test makes particles through a
// one-off emitter, then calls Queued, which runs the pass itself, so render state is read only
// after it.
class ParticleDrawTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ResetParticleSystem();
    platform::SRand(1);
    StartRenderer(320, 240);
    crInitFogTable(1.0f);
    crSetFogEnd(1000.0f);
    // The eye sits at the origin looking along +z, so a particle at z = 100 is in front of it and
    // well short of the fog end at 1000.
    Cr().eye = Vector3(0.0f, 0.0f, 0.0f);
    Cr().cameraForward = Vector3(0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    // Particles go first, while the renderer is still up.
    ResetParticleSystem();
    RendererTest::TearDown();
  }
  // A particle of a shape and size 100 units ahead of the eye, moving along +x.
  static Particle* Make(uint32_t shape, float width, float height, uint32_t flags = 0) {
    ParticleSetBuilder b;
    b.header().shape = shape;
    b.header().flags = flags;
    b.header().lifetime = 100.0f;
    // A single key at time 0 holds its value at every age, so the sizes stay as given.
    b.Track(kParamSizeA, {FloatKey(0, width)}).Track(kParamSizeB, {FloatKey(0, height)});
    ParticleEmitter* e = FindParticleEmitter(CreateParticleEmitter(0.0f, &b.params()));
    EXPECT_NE(e, nullptr);
    ParticleSpawn s;
    s.position = Vector3(0.0f, 0.0f, 100.0f);
    s.direction = Vector3(1.0f, 0.0f, 0.0f);
    return Particle::Create(0.0f, s, e);
  }
  // The quads the pass queued: one depth-sorted batch each.
  static size_t Queued() {
    // Counting the growth keeps batches queued earlier out of the result.
    const size_t before = Cr().sortedBatches.size();
    DrawParticles();
    return Cr().sortedBatches.size() - before;
  }
};

TEST_F(ParticleDrawTest, ParticlesOfSomeSizeAndAKnownShapeAreDrawn) {
  // For shape 0, one non-zero side is enough: 0 x 3 is drawn, 0 x 0 is not. Shapes 5 and 9 queue
  // nothing despite their size.
  const struct {
    uint32_t shape;
    float width, height;
    size_t quads;
  } cases[] = {{0, 0.0f, 3.0f, 1}, {0, 2.0f, 0.0f, 1}, {0, 0.0f, 0.0f, 0}, {2, 1.0f, 1.0f, 1},
               {3, 1.0f, 1.0f, 1}, {4, 1.0f, 1.0f, 1}, {5, 1.0f, 1.0f, 0}, {9, 1.0f, 1.0f, 0}};
  for (const auto& c : cases) {
    ResetParticleSystem();
    crResetSortedBatches();
    ASSERT_NE(Make(c.shape, c.width, c.height), nullptr);
    EXPECT_EQ(Queued(), c.quads) << c.shape << " " << c.width << " " << c.height;
  }
}

TEST_F(ParticleDrawTest, HiddenParticlesAreNotDrawn) {
  Particle* p = Make(0, 1.0f, 1.0f);
  ASSERT_NE(p, nullptr);
  p->emitter()->SetVisible(false);
  // Hiding is set on the emitter; the particle's own flag is checked after this update. At 0.05 of
  // a lifetime of 100 it is still alive, so age cannot explain the empty queue.
  UpdateAllParticles(0.05f);
  EXPECT_FALSE(p->visible());
  EXPECT_EQ(Queued(), 0u);
}

TEST_F(ParticleDrawTest, ThePassDrawsOverTheWorldWithoutWritingDepth) {
  Make(0, 1.0f, 1.0f, kParticleOriented);
  Make(3, 1.0f, 1.0f);
  EXPECT_EQ(Queued(), 2u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsZWriteEnable), 0u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsZEnable), 1u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsCullMode), gfx::kCullNone);
}

}  // namespace
}  // namespace kvz::test
