// Questions about particle emitters: see emitter_probe.h.
#include "emitter_probe.h"

#include "datakit/model_writer.h"
#include "datakit/particle_writer.h"
#include "render/particle_emitter.h"

namespace kvz::test {

// Answers tests' questions by emitter id, looking the emitter up again on each call and keeping no
// pointer, and writes a small animated model whose emitters move with their parent node.
bool EmitterExists(int id) { return ParticleEmitterExists(id); }

// An unknown id gives the origin, just like an emitter standing there; EmitterExists tells the two
// apart.
Vector3 EmitterPosition(int id) {
  const ParticleEmitter* e = FindParticleEmitter(id);
  return e ? e->position() : Vector3{};
}

bool EmitterMoved(int id) {
  const ParticleEmitter* e = FindParticleEmitter(id);
  return e && e->moved();
}

int EmitterCount() { return ParticleEmitterCount(); }
void ResetEmitters() { ResetParticleSystem(); }

bool WriteEmitterModel(const std::string& root, const std::string& folder, const std::vector<float>& durations) {
  datakit::ModelBuilder b(2);
  const int rootNode = b.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
  const int arm = b.AddEmpty("arm", rootNode, datakit::TranslationMatrix(0, 0, 0));
  // Moves the arm in frame 1, which takes an emitter below it from (0, 2, 0) to (5, 2, 0).
  b.SetKey(arm, 1, datakit::TranslationMatrix(5, 0, 0));
  int n = 0;
  for (float duration : durations) {
    datakit::ParticleSetBuilder fire;
    fire.Track(kParamAlpha, {datakit::FloatKey(0, 1)});
    fire.header().flags |= kParticleMovesWithEmitter;
    fire.header().duration = duration;
    // The counter keeps names distinct: two durations give "_fire0" and "_fire1", in the order of
    // the list.
    b.AddEmitter("_fire" + std::to_string(n++), arm, fire.params(), datakit::TranslationMatrix(0, 2, 0));
  }
  return datakit::WriteGameFiles(root, b.Files(folder, "m.ani"));
}

}  // namespace kvz::test
