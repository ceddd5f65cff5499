// Layout scenes and what the screen frames share; see screens.h and screen_state.h.
#include <algorithm>
#include <cmath>

#include "game/frame_state.h"
#include "platform/gfx/types.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/cr_context.h"
#include "render/font.h"
#include "render/renderer.h"
#include "sound/sound_services.h"
#include "ui/screens/screen_state.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Scene vertices pass through the matrices, while the two screen formats hold finished pixel
// positions. None carries a normal, because DrawSceneMesh works the light into the diffuse colour
// itself.
constexpr uint32_t kFvfScene = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr uint32_t kFvfScreen = gfx::kFvfXyzRhw | gfx::kFvfDiffuse;
constexpr uint32_t kFvfScreenTextured = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1;

constexpr float kSceneFieldOfView = 1.3962634f;  // 80 degrees
constexpr float kSceneNear = 0.1f;
constexpr float kSceneFar = 50.0f;

// The menu bars: pixels a second and widths.
constexpr float kBarSpeeds[4] = {30.0f, 50.0f, 70.0f, -40.0f};
// Entry i belongs to the same bar as entry i of the speeds; a negative speed moves the bar to the
// left.
constexpr float kBarWidths[4] = {30.0f, 50.0f, 40.0f, 70.0f};
// With the blend in DrawMenuBars a channel becomes twice the bar's share times the picture: green
// 160/255 gives about 1.25 times the picture's green, while red and blue fall to zero.
constexpr ArgbColor kBarColour = 0xff00a000u;

constexpr ArgbColor kListFill = 0x80000000u;
constexpr ArgbColor kListFrame = 0xff00ff00u;
constexpr ArgbColor kListSeparator = 0x6000ff00u;

// Half the world's extent: world x and z of -65536 .. 65535 become sound coordinates 0 .. 131071.
constexpr float kSoundCoordinateOffset = 65536.0f;

// A channel of the ambient colour plus the light's share of the diffuse one, at most 255.
uint32_t LitChannel(uint32_t ambient, uint32_t diffuse, float light) {
  uint32_t value = ambient;
  // Ambient 100 and diffuse 200 give 200 at light 0.5, and 300, cut to 255, at light 1. A surface
  // turned away has a negative light, which must be skipped because converting a negative float to
  // unsigned is undefined.
  if (light > 0.0f) value += static_cast<uint32_t>(light * static_cast<float>(diffuse));
  return std::min<uint32_t>(value, 255u);
}

// Lights each vertex on the processor and sends the mesh as one indexed batch under the current
// matrix. DrawLayoutScene must therefore have applied the node's matrix before the call.
void DrawSceneMesh(const ConstMesh& mesh) {
  // The light into the node's space: its current matrix's rotation undone.
  Vector3 light;
  // Inverting the rotation changes the current matrix, so it is done on a pushed copy; the pop
  // brings the node's matrix back before the vertices are sent.
  crPushMatrix();
  crInvertRotation();
  crTransformVector(Screens().sceneLight, light);
  crPopMatrix();
  const float length = Vector3::Length(light);
  // The length is brought back to 1 so that a scaled node is not lit brighter or darker. A zero
  // vector stays zero and leaves the ambient colour alone.
  if (length > 0.0f) light = light * (1.0f / length);

  const MeshMaterial& material = mesh.material();
  crSetTexture(material.texture[kMeshBaseTexture], 0);
  crBeginIndexed(kFvfScene, gfx::kPtTriangleList);
  const MeshVertex* vertices = mesh.vertices();
  const int vertexCount = mesh.vertex_count();
  const ArgbColor ambient = material.ambient;
  const ArgbColor diffuse = material.diffuse;
  for (int i = 0; i < vertexCount; ++i) {
    const MeshVertex& v = vertices[i];
    const float l = Vector3::Dot(v.normal, light);
    crDiffuse(MakeArgb(255, LitChannel(ArgbRed(ambient), ArgbRed(diffuse), l),
                       LitChannel(ArgbGreen(ambient), ArgbGreen(diffuse), l),
                       LitChannel(ArgbBlue(ambient), ArgbBlue(diffuse), l)));
    crTexCoord(v.u, v.v);
    crVertex3D(v.position.x, v.position.y, v.position.z);
  }
  const MeshFace* faces = mesh.faces();
  const int faceCount = mesh.face_count();
  for (int f = 0; f < faceCount; ++f) crIndex(faces[f].index[0], faces[f].index[1], faces[f].index[2]);
  crEnd(0);
}

Vector3 NodePosition(const ConstAnim& scene, const char* name, int frame) {
  Vector3 out;
  scene.node_position(out, Quaternion(), scene.find_node(name), frame, nullptr);
  return out;
}

}  // namespace

// The single state shared by the credits, the scene light and the other users of this function,
// built on the first call.
ScreenState& Screens() {
  static ScreenState state;
  return state;
}

// The reference is writable, but DrawSceneView sets the value again whenever it is given a scene.
Vector3& SceneLightDirection() { return Screens().sceneLight; }

// Draws a node and then its children, each child's matrix multiplied onto its parent's. The early
// returns come before the push, so pushes and pops stay balanced. A node without a matrix for the
// frame is left out together with everything below it.
void DrawLayoutScene(const ConstAnim* scene, int node, int frame, bool mirrored) {
  if (scene == nullptr || node < 0 || node >= scene->node_count()) return;
  if (scene->is_node_mirrored(node)) mirrored = !mirrored;
  const Matrix4* key = scene->node_matrix(node, frame);
  if (key == nullptr) return;
  crPushMatrix();
  crMultMatrix(*key);
  if (const ConstMesh* mesh = scene->node_mesh(node)) DrawSceneMesh(*mesh);
  const int children = scene->child_count(node);
  for (int j = 0; j < children; ++j) DrawLayoutScene(scene, scene->child(node, j), frame, mirrored);
  crPopMatrix();
}

int LoopedSceneFrame(int frame, int introFrames, int frameCount) {
  if (frameCount <= 0 || frame <= 0) return 0;
  // A scene with frames after its intro loops them; a shorter one would divide by nothing and
  // holds its last frame instead.
  if (frame > introFrames && frameCount > introFrames + 1) {
    // With 10 intro frames out of 30, frame 29 stays 29 and frame 30 becomes 10 + 20 % 20 = 10, so
    // frames 10 to 29 repeat and the intro plays once.
    return introFrames + (frame - introFrames) % (frameCount - introFrames);
  }
  return std::min(frame, frameCount - 1);
}

// Sets the view, the projection and the camera, then draws the scene from its root. With a null
// scene the camera is still set, from an identity view, and the stored light is kept.
void DrawSceneView(const ConstAnim* scene, int frame) {
  crMatrixMode(kCrSlotView);
  crLoadIdentity();
  if (scene != nullptr) {
    const Vector3 eye = NodePosition(*scene, "camera", frame);
    const Vector3 target = NodePosition(*scene, "camera_target", frame);
    const Vector3 light = NodePosition(*scene, "light", frame);
    const float length = Vector3::Length(light);
    // The light node's position is read as a direction from the origin. A node at the origin gives
    // no direction, so the default light is used.
    Screens().sceneLight = length > 0.0f ? light * (1.0f / length) : kDefaultSceneLight;
    crLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f));
  }
  crMatrixMode(kCrSlotProjection);
  crLoadIdentity();
  crPerspective(kSceneFieldOfView, -1.0f, kSceneNear, kSceneFar);
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crUpdateCamera();
  if (scene == nullptr) return;
  crLoadIdentity();
  crApplyBaseMatrix();
  // Faces of either winding are drawn, so a node whose matrix mirrors it does not lose its front
  // faces.
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 1);
  DrawLayoutScene(scene, scene->root_node(), frame, false);
}

void DrawMenuBars() {
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  crSetDepth2D(0.5f);
  // The bars add the picture's colour to itself where they are: source times the destination
  // colour plus the destination times the source colour.
  crSetBlend(gfx::kBlendDestColor, gfx::kBlendSrcColor);
  crSetTexture(-1, 0);
  const float w = static_cast<float>(ScreenW());
  const float h = static_cast<float>(ScreenH());
  const float now = GetFrameState().RealTime();
  crBeginIndexed(kFvfScreen, gfx::kPtTriangleList);
  for (uint32_t i = 0; i < 4; ++i) {
    // fmod keeps the sign of the speed, so x runs from 0 towards plus or minus two screen widths
    // and starts again. A width of zero is caught because fmod by zero gives no number.
    const float x = w > 0.0f ? std::fmod(now * kBarSpeeds[i], 2.0f * w) : 0.0f;
    // Either direction covers the span from half a screen left of the picture to half a screen
    // right of it. At width 800 after 20 seconds, the first bar has x = 600 and left = 200, the
    // last x = -800 and left = 400.
    const float left = x < 0.0f ? x + 1.5f * w : x - 0.5f * w;
    const float xs[4] = {left, left + kBarWidths[i], left + kBarWidths[i], left};
    const float ys[4] = {0.0f, 0.0f, h, h};
    for (int k = 0; k < 4; ++k) {
      crDiffuse(kBarColour);
      crVertex2D(xs[k], ys[k]);
    }
    // The four bars share one batch, so bar i owns vertices 4i to 4i + 3 and is made of two
    // triangles.
    crIndex(i * 4, i * 4 + 1, i * 4 + 2);
    crIndex(i * 4, i * 4 + 2, i * 4 + 3);
  }
  crEnd(0);
}

// Uses the font and scale the caller has selected, both for drawing and for measuring.
void DrawFramedList(float x, float y, float width, float rowHeight, float headerHeight, int rows, const char* caption,
                    const std::string* texts) {
  crSetDepth2D(0.5f);
  if (rows < 0) rows = 0;
  // The rows begin one header height below the given y with or without a caption; with one, y is
  // moved only after the header is drawn.
  if (caption == nullptr) y += headerHeight;
  const float bodyHeight = rowHeight * static_cast<float>(rows);
  const float halfLine = std::max(FontTextHeight(nullptr), 0.0f) * 0.5f;
  {
    // Under the Direct3D rules for such screen vertices, whole coordinates are pixel centres, so
    // taking off half a pixel puts the edges on pixel borders.
    const float xs[4] = {x - 0.5f, x + width - 0.5f, x + width - 0.5f, x - 0.5f};
    const float ys[4] = {y - 0.5f, y - 0.5f, y + bodyHeight + headerHeight - 0.5f, y + bodyHeight + headerHeight - 0.5f};
    DrawScreenQuad(xs, ys, kListFill, -1);
  }
  if (caption != nullptr) {
    DrawScreenOutline(x - 0.5f, y - 0.5f, x + width - 0.5f, y + headerHeight - 0.5f, kListFrame);
    const float textHeight = std::max(FontTextHeight(caption), 0.0f);
    FontDrawAt(static_cast<int>(x + halfLine), static_cast<int>(y + (headerHeight - textHeight) * 0.5f), caption);
    y += headerHeight;
  }
  DrawScreenOutline(x - 0.5f, y - 0.5f, x + width - 0.5f, y + bodyHeight - 0.5f, kListFrame);
  // Separators lie only between rows: four rows get three lines, and one row or none gets no batch
  // at all.
  if (rows > 1) {
    crSetTexture(-1, 0);
    crBegin(gfx::kPtLineList, kFvfScreen);
    for (int r = 1; r < rows; ++r) {
      const float ry = y + rowHeight * static_cast<float>(r) - 0.5f;
      crDiffuse(kListSeparator);
      crVertex2D(x - 0.5f, ry);
      crDiffuse(kListSeparator);
      crVertex2D(x + width - 0.5f, ry);
    }
    crEnd(0);
  }
  // Null draws the empty frame; otherwise the array must hold at least as many strings as there
  // are rows.
  if (texts == nullptr) return;
  for (int r = 0; r < rows; ++r) {
    const char* text = texts[r].c_str();
    const float textHeight = std::max(FontTextHeight(text), 0.0f);
    // Each text is centred by its own height: a text 12 high in a row of 20 starts 4 pixels down.
    const float ry = y + rowHeight * static_cast<float>(r) + (rowHeight - textHeight) * 0.5f;
    FontDrawAt(static_cast<int>(x + halfLine), static_cast<int>(ry), text);
  }
}

void UpdateSoundListener() {
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  // Sound works on the flat ground, so the camera's tilt is dropped and the rest brought back to
  // length 1. A camera looking straight up or down leaves a zero direction instead of a division
  // by almost nothing.
  forward.y = 0.0f;
  const float length = Vector3::Length(forward);
  forward = length > 0.0001f ? forward * (1.0f / length) : Vector3();
  const FrameState& frame = GetFrameState();
  const float x = frame.CameraX() + kSoundCoordinateOffset;
  // The world's z is the sound system's y.
  const float y = frame.CameraZ() + kSoundCoordinateOffset;
  SoundServices& sound = Sound();
  sound.UpdateEnvironment(x, y, forward.x, forward.z);
  sound.UpdateRandomSounds(x, y, forward.x, forward.z);
  sound.UpdatePositionalEffects(x, y, forward.x, forward.z);
  sound.UpdateEmitterSounds(x, y, forward.x, forward.z);
  sound.UpdateIsleRandomSounds(x, y);
  SoundListener& listener = CurrentSoundListener();
  listener.x = x;
  listener.y = y;
  listener.directionX = forward.x;
  listener.directionY = forward.z;
}

// ---------------------------------------------------------------- frame steps

bool BeginScreenFrame() {
  crSetClearColor(0x00000000u);
  if (crBeginFrame() < 0) {
    // When no frame can begin, the short sleep keeps a caller that tries again at once from using
    // a whole processor. On false nothing should be drawn.
    platform::SleepMs(30);
    return false;
  }
  crSetRenderMode(CR_MODE_OPAQUE);
  // Depth testing starts off for flat pictures; DrawSceneView turns it on for its meshes.
  SetCachedRenderState(gfx::kRsZEnable, 0);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
  SetStageFiltering(false);
  return true;
}

void TouchBackBuffer() {
  // Locked for reading and given back at once: the frame waits for the picture drawn so far.
  if (crLockBackBuffer() == 0) crUnlockBackBuffer();
}

void UseScreenTextState() {
  FontSelect(0);
  // Text is laid out for 800 by 600 and stretched on each axis separately: 1920 by 1080 gives
  // scales of 2.4 and 1.8.
  FontSetScale(static_cast<float>(ScreenW()) / 800.0f, static_cast<float>(ScreenH()) / 600.0f, 0.0f);
  crSetRenderMode(CR_MODE_OVERLAY);
  SetStageFiltering(true);
}

// The setting stays for later draws on stage 0: BeginScreenFrame chooses point sampling, and
// UseScreenTextState changes to linear for the scaled text.
void SetStageFiltering(bool linear) {
  SetCachedTextureStageState(0, gfx::kTssMinFilter, linear ? gfx::kTfnLinear : gfx::kTfnPoint);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, linear ? gfx::kTfgLinear : gfx::kTfgPoint);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, linear ? gfx::kTfpLinear : gfx::kTfpPoint);
}

int ScreenW() { return Cr().screenWidth; }
int ScreenH() { return Cr().screenHeight; }

// The corners must come in the order top left, top right, bottom right, bottom left to match the
// texture coordinates and the fan.
void DrawScreenQuad(const float x[4], const float y[4], uint32_t colour, int texture) {
  static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  static constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  crSetTexture(texture, 0);
  crBegin(gfx::kPtTriangleFan, texture >= 0 ? kFvfScreenTextured : kFvfScreen);
  for (int i = 0; i < 4; ++i) {
    crDiffuse(colour);
    // Texture 0 is a real one and only negative numbers mean none. The coordinates must be sent
    // exactly when the chosen vertex format has them.
    if (texture >= 0) crTexCoord(kU[i], kV[i]);
    crVertex2D(x[i], y[i]);
  }
  crEnd(0);
}

void DrawScreenOutline(float x0, float y0, float x1, float y1, uint32_t colour, float lastDy) {
  const float xs[5] = {x0, x1, x1, x0, x0};
  // The fifth point returns to the first to close the outline, moved down by lastDy.
  const float ys[5] = {y0, y0, y1, y1, y0 + lastDy};
  crSetTexture(-1, 0);
  crBegin(gfx::kPtLineStrip, kFvfScreen);
  for (int i = 0; i < 5; ++i) {
    crDiffuse(colour);
    crVertex2D(xs[i], ys[i]);
  }
  crEnd(0);
}

// Assigns over the same object, so references from Screens() stay valid, but pointers to its old
// credits lines do not.
void ResetScreens() { Screens() = ScreenState(); }

}  // namespace kvz
