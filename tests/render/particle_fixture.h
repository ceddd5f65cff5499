// What the particle and emitter tests share: a renderer that hands out texture indices and
// records the look-ups, a running grid that records the lights added and removed, and a fixture
// that puts the particle system, the generator, the renderer and the grid back before and after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/particle_writer.h"
#include "platform/sys.h"
#include "render/particle.h"
#include "render/particle_emitter.h"
#include "render/particle_light.h"
#include "render/render_device.h"
#include "render/world_services.h"
#include "support/null_grid.h"

namespace kvz::test {

// Texture look-ups by folder and name: each new (folder, name) gets the next index from 100.
class TextureRecorder : public RenderDevice {
 public:
  struct Lookup {
    std::string folder;
    std::string name;
    uint32_t group;
    int index;
  };
  int crTGet(const char* folder, const char* name, uint32_t group) override {
    int index = 100 + static_cast<int>(lookups.size());
    for (const Lookup& l : lookups) {
      if (l.folder == folder && l.name == name) {
        index = l.index;
        break;
      }
    }
    lookups.push_back({folder, name, group, index});
    return index;
  }
  std::vector<Lookup> lookups;
};

// A flat grid that records every light call, with the light's values at that moment.
class LightRecorder : public test::NullGrid {
 public:
  struct Event {
    bool add;
    const PointLight* light;
    Vector3 position;
    uint32_t colour;
    float inner;
    float outer;
  };
  void add_point_light(PointLight& l) override {
    events.push_back({true, &l, l.position, l.colour, l.inner_radius, l.outer_radius});
    ++live;
  }
  void remove_point_light(PointLight& l) override {
    events.push_back({false, &l, l.position, l.colour, l.inner_radius, l.outer_radius});
    --live;
  }
  int Count(bool add) const {
    int n = 0;
    for (const Event& e : events) n += e.add == add ? 1 : 0;
    return n;
  }
  std::vector<Event> events;
  int live = 0;
};

class ParticleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    InstallRenderer(&textures_);
    SetRunningGrid(&lights_);
  }
  void TearDown() override {
    Reset();
    InstallRenderer(nullptr);
    SetRunningGrid(nullptr);
  }
  static void Reset() {
    ResetParticleSystem();
    platform::SRand(1);
  }

  static std::vector<Particle*> Particles() {
    std::vector<Particle*> out;
    for (Particle* p = FirstParticle(); p; p = p->next()) out.push_back(p);
    return out;
  }

  TextureRecorder textures_;
  LightRecorder lights_;
};

}  // namespace kvz::test
