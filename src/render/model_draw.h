// Models drawn outside the mesh instances: the translucent building preview and faded copies,
// shaded flat per face from the sun and faded with distance, and models whose vertex colours
// come from the caller (the moons of the sky). Both leave out the parts named "logo...".
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

class ConstAnim;
struct MeshVertex;

// Writes a vertex's diffuse colour and its second (specular) colour; `light` is the caller's
// light vector in the node's space, normalised.
using VertexColourFunction = void (*)(const MeshVertex& vertex, const Vector3& light, void* context,
                                      ArgbColor* colour, ArgbColor* second);

// Draws the model at the frame, placed at `position` turned by `rotation`, with its alpha
// (0..255) held below the distance fade, as depth-sorted batches.
void DrawModelFaded(const ConstAnim* model, int frame, const Vector3& position, const Quaternion& rotation,
                    int alpha);
// The recursive worker: the alpha in bits 24..31 of `alphaWord`.
void DrawModelNodeLit(const ConstAnim* model, int node, bool mirrored, int frame, uint32_t alphaWord);

// Draws the model in the current world matrix with the function's colours; a negative
// `textureSwitch` draws without textures.
void DrawModelVertexColoured(const ConstAnim* model, int frame, const Vector3& light, VertexColourFunction colour,
                             void* context, int textureSwitch);
void DrawModelNodeColoured(const ConstAnim* model, int node, bool mirrored, int frame, const Vector3& light,
                           VertexColourFunction colour, void* context, int textureSwitch);

}  // namespace kvz
