// The GLSL programs that stand in for the fixed-function pipeline: a key of the states that
// shape a program, and the vertex and fragment sources generated from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kvz::platform::gfx::detail {

// Fog sources of a program.
enum FogSource : uint8_t {
  kFogOff = 0,
  kFogSpecularAlpha = 1,  // the vertex's specular alpha is the fog factor (255 clear)
  kFogVertexLinear = 2,
  kFogVertexExp = 3,
  kFogVertexExp2 = 4,
  kFogPixelLinear = 5,
  kFogPixelExp = 6,
  kFogPixelExp2 = 7,
};

struct StageKey {
  uint8_t colorOp = 0;
  uint8_t colorArg1 = 0;
  uint8_t colorArg2 = 0;
  uint8_t alphaOp = 0;
  uint8_t alphaArg1 = 0;
  uint8_t alphaArg2 = 0;
  uint8_t samples = 0;         // the stage reads its texture
  uint8_t texCoordSet = 0;     // coordinate set of the vertex, 0xFF when the vertex lacks it
  uint8_t texCoordSize = 0;    // floats of that set
  uint8_t transformCount = 0;  // 0: coordinates as given; 1..4: through the stage's matrix
  uint8_t projected = 0;       // the transformed coordinates are divided by the last of them
  uint8_t cube = 0;            // a cube map is bound
  uint8_t bumpLuminance = 0;   // the bound bump map carries a luminance channel
};

// Every byte is a plain value, so keys compare and hash as bytes.
struct ShaderKey {
  uint8_t rhw = 0;
  uint8_t hasDiffuse = 0;
  uint8_t hasSpecular = 0;
  uint8_t flat = 0;
  uint8_t stageCount = 0;
  uint8_t alphaFunc = 0;  // comparison of the alpha test, 0 when the test is off
  uint8_t fog = 0;        // FogSource
  uint8_t rangeFog = 0;
  uint8_t specularAdd = 0;
  uint8_t clipMask = 0;
  uint8_t waves = 0;  // world vertices are raised by the waves (kRsWaveEnable)
  uint8_t reserved = 0;
  StageKey stages[8] = {};

  friend bool operator==(const ShaderKey& a, const ShaderKey& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};
static_assert(sizeof(ShaderKey) == 12 + 8 * sizeof(StageKey), "keys are compared as bytes");

struct ShaderKeyHash {
  size_t operator()(const ShaderKey& k) const {
    const auto* p = reinterpret_cast<const uint8_t*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

std::string VertexShaderSource(const ShaderKey& key);
std::string FragmentShaderSource(const ShaderKey& key);

}  // namespace kvz::platform::gfx::detail
