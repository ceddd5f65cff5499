// The particle emitters an entity runs on its model's nodes and its smoke nodes.
#include <gtest/gtest.h>

#include "datakit/model_writer.h"
#include "datakit/particle_writer.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "plain_entity.h"
#include "render/const_anim.h"
#include "render/particle_emitter.h"
#include "render/renderer_fixture.h"

namespace kvz::test {
namespace {

// Spawns one unit, gives it a four-node model written by the test, then starts, hides and stops
// particle emitters through the entity. Binding the model collects its smoke nodes, and a handle
// array indexed by node remembers what runs, so each step builds on the state left by the one
// before.
class EntityEmitterTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ResetPlainEntities();
    ResetParticleSystem();
  }
  void TearDown() override {
    ResetParticleSystem();
    ResetPlainEntities();
    // An entity's state points at its mission model, so the models are released after the emitters
    // and entities are reset.
    ConstAnim::release(ConstAnim::kMission);
    RendererTest::TearDown();
  }
};

TEST_F(EntityEmitterTest, SmokeNodesAndNodeEmitters) {
  datakit::ModelBuilder b;
  const int root = b.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
  datakit::ParticleSetBuilder smoke;
  smoke.Track(kParamAlpha, {datakit::FloatKey(0, 1)});
  b.AddEmitter("_Smoke01", root, smoke.params(), datakit::TranslationMatrix(0, 1, 0));
  b.AddEmpty("_smoke1", root, datakit::TranslationMatrix(0, 1, 0));
  b.AddEmpty("_smoke001", root, datakit::TranslationMatrix(0, 1, 0));
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), b.Files("data\\units\\smoker", "m.ani")));
  Entity* e = SpawnPlainUnit("smoker");
  ASSERT_NE(e, nullptr);
  e->state->model = ConstAnim::get_mission("data\\units\\smoker", "m.ani");
  ASSERT_NE(e->state->model, nullptr);
  e->BindModelNodes();
  // Only "_Smoke01", node 1, qualifies: case does not matter, but one digit or three after the
  // prefix are not accepted.
  EXPECT_EQ(e->smokeNodes, std::vector<int32_t>{1});
  e->SetSmokeEmitters(true);  // no handle array yet: nothing to store the handle in
  // One slot per node, root included; -1 means that no emitter runs there.
  e->state->nodeEmitters.assign(4, -1);
  e->SetSmokeEmitters(true);
  const int handle = e->state->nodeEmitters[1];
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(ParticleEmitterExists(handle));
  EXPECT_EQ(e->SetNodeEmitter(1, true, 5.0f), handle);  // the running emitter stays
  EXPECT_EQ(e->SetNodeEmitter(2, true, 5.0f), 0);       // no particle parameters
  e->SetAllEmitterParameter(false);
  EXPECT_FALSE(FindParticleEmitter(handle)->visible());
  e->SetAllEmitterParameter(true);
  EXPECT_TRUE(FindParticleEmitter(handle)->visible());
  e->SetNodeEmitterByName("_smoke01", false);
  EXPECT_EQ(e->state->nodeEmitters[1], -1);
  EXPECT_EQ(e->SetNodeEmitter(-1, true, 0.0f), 0);
  e->SetNodeEmitterByName("missing", true);
  // Neither the refused node 2, the index -1 nor the unknown name has written to a slot.
  EXPECT_EQ(e->state->nodeEmitters, std::vector<int32_t>(4, -1));
}

}  // namespace
}  // namespace kvz::test
