// Demo data of the particles: a fire (flames, smoke, sparks and a flickering light) as a model
// of emitter nodes, with its frame textures, all in the archive.
#include "datakit/particle_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddParticleData(DemoFolder& demo) {
  const datakit::SampleModel fire = datakit::FireEffectModel();
  for (const datakit::GameFile& file : fire.files) demo.AddArchived(file.path, file.bytes);
}

}  // namespace kvz::mkdemo
