// The particle pass of the mission drawing: every live particle of the global list handed to the
// renderer's primitive of its shape.
#include "render/particle.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

enum ParticleShape : uint32_t {
  kShapeFacing = 0,  // camera-facing, or stretched along its direction when oriented
  kShapeGround = 1,  // a decal on the ground
  kShapeDirected = 2,
  kShapeAtPoint = 3,
  kShapeAligned = 4,
};

}  // namespace

void DrawParticles() {
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  crSetRenderMode(CR_MODE_ALPHA);
  for (const Particle* p = FirstParticle(); p != nullptr; p = p->next()) {
    if (!(p->size_a() > 0.0f || p->size_b() > 0.0f) || !p->visible() || p->shape() > kShapeAligned) continue;
    const Vector3& at = p->draw_position();
    const float width = p->size_a(), height = p->size_b();
    switch (p->shape()) {
      case kShapeFacing:
        if (p->IsOriented()) {
          crDrawParticleStretched(at, width, height, p->texture(), p->colour(), p->Direction(), p->src_blend(),
                                  p->dst_blend());
        } else {
          crDrawParticleFacing(at, width, height, p->texture(), p->colour(), p->angle(), p->src_blend(),
                               p->dst_blend());
        }
        break;
      case kShapeDirected:
        crDrawParticleDirected(at, width, height, p->texture(), p->colour(), p->Direction(), p->src_blend(),
                               p->dst_blend());
        break;
      case kShapeAtPoint:
        crDrawParticleAtPoint(at, width, height, p->texture(), p->colour(), p->src_blend(), p->dst_blend());
        break;
      case kShapeAligned:
        crDrawParticleAligned(at, width, height, p->texture(), p->colour(), p->Direction(), p->src_blend(),
                              p->dst_blend());
        break;
      default:
        break;
    }
  }
}

}  // namespace kvz
