// Questions about particle emitters for tests whose own includes hold the template headers,
// which name their parameters like the particle header does.
#pragma once

#include <string>
#include <vector>

#include "render/math.h"

namespace kvz::test {

bool EmitterExists(int id);
// The emitter's position, and whether its last placement moved it.
Vector3 EmitterPosition(int id);
bool EmitterMoved(int id);
// Emitters in the registry.
int EmitterCount();
void ResetEmitters();

// Writes "<folder>\m.ani" below `root`: a model of two frames whose node 1 ("arm", under the
// root node 0) stands at (0, 0, 0) in frame 0 and at (5, 0, 0) in frame 1, with one emitter node
// per duration under the arm, 2 above it (nodes 2, 3, ...), carrying its particles along; a
// duration of 0 or less is endless.
bool WriteEmitterModel(const std::string& root, const std::string& folder, const std::vector<float>& durations);

}  // namespace kvz::test
