// GLSL generation for the fixed-function states: vertex transforms of pre-transformed and
// world vertices, texture stages with their operations and arguments, bump mapping, specular,
// fog and the alpha test.
#include "platform/gfx/gl_shaders.h"

#include "platform/gfx/types.h"

namespace kvz::platform::gfx::detail {

namespace {

std::string N(uint32_t i) { return std::to_string(i); }

bool IsBump(uint8_t op) { return op == kTopBumpEnvMap || op == kTopBumpEnvMapLuminance; }

// The value of a texture argument.
std::string Arg(uint8_t arg) {
  std::string v;
  switch (arg & kTaSelectMask) {
    case kTaDiffuse:
      v = "diffuse";
      break;
    case kTaTexture:
      v = "tex";
      break;
    case kTaTFactor:
      v = "uTFactor";
      break;
    case kTaSpecular:
      v = "specular";
      break;
    default:
      v = "current";
      break;
  }
  if (arg & kTaComplement) v = "(vec4(1.0) - " + v + ")";
  if (arg & kTaAlphaReplicate) v = "vec4(" + v + ".a)";
  return v;
}

// The colour of an operation on the arguments c1 and c2 (vec4), as a vec3.
std::string ColorOp(uint8_t op) {
  switch (op) {
    case kTopSelectArg1:
      return "c1.rgb";
    case kTopSelectArg2:
      return "c2.rgb";
    case kTopModulate:
      return "c1.rgb * c2.rgb";
    case kTopModulate2x:
      return "c1.rgb * c2.rgb * 2.0";
    case kTopModulate4x:
      return "c1.rgb * c2.rgb * 4.0";
    case kTopAdd:
      return "c1.rgb + c2.rgb";
    case kTopAddSigned:
      return "c1.rgb + c2.rgb - 0.5";
    case kTopAddSigned2x:
      return "(c1.rgb + c2.rgb - 0.5) * 2.0";
    case kTopSubtract:
      return "c1.rgb - c2.rgb";
    case kTopAddSmooth:
      return "c1.rgb + c2.rgb - c1.rgb * c2.rgb";
    case kTopBlendDiffuseAlpha:
      return "mix(c2.rgb, c1.rgb, diffuse.a)";
    case kTopBlendTextureAlpha:
      return "mix(c2.rgb, c1.rgb, tex.a)";
    case kTopBlendFactorAlpha:
      return "mix(c2.rgb, c1.rgb, uTFactor.a)";
    case kTopBlendTextureAlphaPm:
      return "c1.rgb + c2.rgb * (1.0 - tex.a)";
    case kTopBlendCurrentAlpha:
      return "mix(c2.rgb, c1.rgb, current.a)";
    case kTopModulateAlphaAddColor:
      return "c1.rgb + c1.a * c2.rgb";
    case kTopModulateColorAddAlpha:
      return "c1.rgb * c2.rgb + c1.a";
    case kTopModulateInvAlphaAddColor:
      return "(1.0 - c1.a) * c2.rgb + c1.rgb";
    case kTopModulateInvColorAddAlpha:
      return "(1.0 - c1.rgb) * c2.rgb + c1.a";
    case kTopDotProduct3:
      return "vec3(4.0 * dot(c1.rgb - 0.5, c2.rgb - 0.5))";
    default:  // premodulate and unknown operations pass the first argument
      return "c1.rgb";
  }
}

// The alpha of an operation on the arguments a1 and a2 (vec4), as a float.
std::string AlphaOp(uint8_t op) {
  switch (op) {
    case kTopSelectArg2:
      return "a2.a";
    case kTopModulate:
      return "a1.a * a2.a";
    case kTopModulate2x:
      return "a1.a * a2.a * 2.0";
    case kTopModulate4x:
      return "a1.a * a2.a * 4.0";
    case kTopAdd:
      return "a1.a + a2.a";
    case kTopAddSigned:
      return "a1.a + a2.a - 0.5";
    case kTopAddSigned2x:
      return "(a1.a + a2.a - 0.5) * 2.0";
    case kTopSubtract:
      return "a1.a - a2.a";
    case kTopAddSmooth:
      return "a1.a + a2.a - a1.a * a2.a";
    case kTopBlendDiffuseAlpha:
      return "mix(a2.a, a1.a, diffuse.a)";
    case kTopBlendTextureAlpha:
      return "mix(a2.a, a1.a, tex.a)";
    case kTopBlendFactorAlpha:
      return "mix(a2.a, a1.a, uTFactor.a)";
    case kTopBlendTextureAlphaPm:
      return "a1.a + a2.a * (1.0 - tex.a)";
    case kTopBlendCurrentAlpha:
      return "mix(a2.a, a1.a, current.a)";
    default:
      return "a1.a";
  }
}

std::string Expand(const StageKey& s) {
  const std::string a = "aTex" + N(s.texCoordSet);
  switch (s.texCoordSize) {
    case 1:
      return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    case 2:
      return "vec4(" + a + ".xy, 1.0, 0.0)";
    case 3:
      return "vec4(" + a + ".xyz, 1.0)";
    default:
      return a;
  }
}

const char* FlatPrefix(const ShaderKey& key) { return key.flat ? "flat " : ""; }

}  // namespace

std::string VertexShaderSource(const ShaderKey& key) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 aPosition;\n";
  s += "layout(location = 2) in vec4 aDiffuse;\n";
  s += "layout(location = 3) in vec4 aSpecular;\n";
  bool setUsed[8] = {};
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    if (st.samples && st.texCoordSet < 8) setUsed[st.texCoordSet] = true;
  }
  for (uint32_t i = 0; i < 8; ++i) {
    if (setUsed[i]) s += "layout(location = " + N(4 + i) + ") in vec4 aTex" + N(i) + ";\n";
  }
  s += "uniform mat4 uWorldViewProj;\nuniform mat4 uWorldView;\nuniform mat4 uWorld;\n";
  s += "uniform vec4 uScreen;\nuniform mat4 uTexMatrix[8];\nuniform vec4 uClipPlane[6];\n";
  s += "uniform vec4 uFog;\n";
  bool lacksCoordinates = false;
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    if (st.samples && (st.texCoordSet >= 8 || st.texCoordSize == 0)) lacksCoordinates = true;
  }
  // Left at zero: the coordinates of a stage that reads its texture where the vertex has none
  // are zero, as the vertex's diffuse colour (never negative, always finite) times this. A
  // constant or a uniform there would be folded into the fragment shader, which would then take
  // one input fewer; with the inputs of a program whose vertices carry the coordinates, the
  // software driver's triangle setup compiled for that one serves this one too (the menu's
  // first frame compiled a setup of its own for the notice under the logo).
  if (lacksCoordinates) s += "uniform vec4 uNoCoordinates;\n";
  if (key.waves) {
    // The waves' amplitudes and spatial factors (A0, A1, k0, k1) and phases (p0, p1), and the
    // sine at the start of the table step an angle lies in, as the renderer's table gives it.
    s += "uniform vec4 uWaves;\nuniform vec4 uWavePhases;\n";
    s += "float TableSine(float a) {\n";
    s += "  float f = a * 162.97466;\n";
    s += "  int n = abs(f) < 2147483520.0 ? int(f) : 0;\n";
    s += "  return sin(float(n & 1023) * 0.0061359233);\n}\n";
  }
  s += std::string(FlatPrefix(key)) + "out vec4 vDiffuse;\n";
  s += std::string(FlatPrefix(key)) + "out vec4 vSpecular;\n";
  s += "out float vFog;\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].samples) s += "out vec4 vStage" + N(i) + ";\n";
  }
  s += "void main() {\n  float eyeDepth;\n";
  if (key.rhw) {
    // Screen pixels with centres on integers, the y axis down; depth z, w = 1 / rhw.
    s += "  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n";
    s += "  vec2 ndc = (aPosition.xy + 0.5) * uScreen.xy - 1.0;\n";
    s += "  gl_Position = vec4(ndc * w, (aPosition.z * 2.0 - 1.0) * w, w);\n";
    s += "  eyeDepth = w;\n";
  } else {
    // Row vectors through World x View x Projection; depth 0..1 to GL's -1..1, y flipped
    // into the top-down framebuffer, half a pixel to put pixel centres on integers.
    s += "  vec4 p = vec4(aPosition.xyz, 1.0);\n";
    if (key.waves) {
      s += "  p.y += uWaves.x * TableSine(uWaves.z * p.x + uWavePhases.x) * TableSine(uWaves.z * p.z + uWavePhases.x) +\n"
           "         uWaves.y * TableSine(uWaves.w * p.x + uWavePhases.y) * TableSine(uWaves.w * p.z + uWavePhases.y);\n";
    }
    s += "  vec4 c = uWorldViewProj * p;\n";
    s += "  gl_Position = vec4(c.x + c.w * uScreen.z, -c.y + c.w * uScreen.w, "
         "2.0 * c.z - c.w, c.w);\n";
    s += "  vec4 eye = uWorldView * p;\n";
    s += key.rangeFog ? "  eyeDepth = length(eye.xyz);\n" : "  eyeDepth = eye.z;\n";
    if (key.clipMask) {
      s += "  vec4 worldPos = uWorld * p;\n";
      for (uint32_t i = 0; i < 6; ++i) {
        if (key.clipMask & (1u << i)) {
          s += "  gl_ClipDistance[" + N(i) + "] = dot(uClipPlane[" + N(i) + "], worldPos);\n";
        }
      }
    }
  }
  s += key.hasDiffuse ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
  s += key.hasSpecular ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0, 0.0, 0.0, 1.0);\n";
  switch (key.fog) {
    case kFogSpecularAlpha:
      s += key.hasSpecular ? "  vFog = aSpecular.a;\n" : "  vFog = 1.0;\n";
      break;
    case kFogVertexLinear:
      s += "  vFog = clamp((uFog.y - eyeDepth) * uFog.w, 0.0, 1.0);\n";
      break;
    case kFogVertexExp:
      s += "  vFog = exp(-uFog.z * eyeDepth);\n";
      break;
    case kFogVertexExp2:
      s += "  vFog = exp(-(uFog.z * eyeDepth) * (uFog.z * eyeDepth));\n";
      break;
    case kFogPixelLinear:
    case kFogPixelExp:
    case kFogPixelExp2:
      s += "  vFog = eyeDepth;\n";
      break;
    default:
      s += "  vFog = 1.0;\n";
      break;
  }
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    if (!st.samples) continue;
    if (st.texCoordSet >= 8 || st.texCoordSize == 0) {
      s += "  vStage" + N(i) + " = aDiffuse * uNoCoordinates;\n";
    } else if (st.transformCount) {
      s += "  vStage" + N(i) + " = uTexMatrix[" + N(i) + "] * " + Expand(st) + ";\n";
    } else {
      s += "  vStage" + N(i) + " = " + Expand(st) + ";\n";
    }
  }
  s += "}\n";
  return s;
}

std::string FragmentShaderSource(const ShaderKey& key) {
  std::string s = "#version 330 core\n";
  s += std::string(FlatPrefix(key)) + "in vec4 vDiffuse;\n";
  s += std::string(FlatPrefix(key)) + "in vec4 vSpecular;\n";
  s += "in float vFog;\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    if (!st.samples) continue;
    s += "in vec4 vStage" + N(i) + ";\n";
    s += std::string("uniform ") + (st.cube ? "samplerCube" : "sampler2D") + " uSampler" +
         N(i) + ";\n";
  }
  s += "uniform vec4 uTFactor;\nuniform vec4 uBumpMat[8];\nuniform vec4 uBumpLum[8];\n";
  s += "uniform vec4 uFogColor;\nuniform vec4 uFog;\nuniform float uAlphaRef;\n";
  s += "layout(location = 0) out vec4 oColor;\n";
  s += "void main() {\n";
  s += "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n  vec4 current = diffuse;\n";
  s += "  vec2 bumpOffset = vec2(0.0);\n  float bumpScale = 1.0;\n";
  bool previousBump = false;
  bool previousLuminance = false;
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    const std::string n = N(i);
    s += "  {\n    vec4 tex = vec4(1.0);\n";
    if (st.samples) {
      s += "    vec4 tc = vStage" + n + ";\n";
      // Projected coordinates: those before the last one the matrix gives, divided by it, per
      // pixel.
      if (st.projected) s += "    tc = tc / tc[" + N(st.transformCount - 1u) + "];\n";
      if (previousBump) s += "    tc.xy += bumpOffset;\n";
      s += "    tex = texture(uSampler" + n + (st.cube ? ", tc.xyz);\n" : ", tc.xy);\n");
      if (previousLuminance) s += "    tex.rgb *= bumpScale;\n";
    }
    if (IsBump(st.colorOp)) {
      // The stage perturbs the next stage's coordinates and leaves the current colour as
      // the stage before it left it.
      s += "    bumpOffset = vec2(uBumpMat[" + n + "].x * tex.r + uBumpMat[" + n +
           "].z * tex.g, uBumpMat[" + n + "].y * tex.r + uBumpMat[" + n + "].w * tex.g);\n";
      if (st.colorOp == kTopBumpEnvMapLuminance) {
        s += std::string("    bumpScale = clamp(") + (st.bumpLuminance ? "tex.b" : "1.0") +
             " * uBumpLum[" + n + "].x + uBumpLum[" + n + "].y, 0.0, 1.0);\n";
      }
      previousBump = true;
      previousLuminance = st.colorOp == kTopBumpEnvMapLuminance;
      s += "  }\n";
      continue;
    }
    previousBump = false;
    previousLuminance = false;
    s += "    vec4 c1 = " + Arg(st.colorArg1) + ";\n";
    s += "    vec4 c2 = " + Arg(st.colorArg2) + ";\n";
    s += "    vec3 rgb = " + ColorOp(st.colorOp) + ";\n";
    if (st.colorOp == kTopDotProduct3) {
      s += "    float alpha = rgb.r;\n";
    } else if (st.alphaOp == kTopDisable || st.alphaOp == 0) {
      s += "    float alpha = current.a;\n";
    } else {
      s += "    vec4 a1 = " + Arg(st.alphaArg1) + ";\n";
      s += "    vec4 a2 = " + Arg(st.alphaArg2) + ";\n";
      s += "    float alpha = " + AlphaOp(st.alphaOp) + ";\n";
    }
    s += "    current = clamp(vec4(rgb, alpha), 0.0, 1.0);\n  }\n";
  }
  if (key.specularAdd) s += "  current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
  switch (key.fog) {
    case kFogOff:
      break;
    case kFogPixelLinear:
      s += "  float fog = clamp((uFog.y - vFog) * uFog.w, 0.0, 1.0);\n";
      break;
    case kFogPixelExp:
      s += "  float fog = exp(-uFog.z * vFog);\n";
      break;
    case kFogPixelExp2:
      s += "  float fog = exp(-(uFog.z * vFog) * (uFog.z * vFog));\n";
      break;
    default:
      s += "  float fog = clamp(vFog, 0.0, 1.0);\n";
      break;
  }
  if (key.fog != kFogOff) s += "  current.rgb = mix(uFogColor.rgb, current.rgb, fog);\n";
  if (key.alphaFunc && key.alphaFunc != kCmpAlways) {
    // The test compares the 8-bit alpha with the 8-bit reference.
    static const char* const kPass[] = {"",        "false",    "a < uAlphaRef",
                                        "a == uAlphaRef", "a <= uAlphaRef", "a > uAlphaRef",
                                        "a != uAlphaRef", "a >= uAlphaRef", "true"};
    const uint8_t f = key.alphaFunc <= kCmpAlways ? key.alphaFunc : kCmpAlways;
    s += "  float a = floor(current.a * 255.0 + 0.5);\n";
    s += std::string("  if (!(") + kPass[f] + ")) discard;\n";
  }
  s += "  oColor = current;\n}\n";
  return s;
}

}  // namespace kvz::platform::gfx::detail
