// One frame: clear, both meshes with the bump-lighting set-up, the overlay, present.
#include "app/demo_app.h"
#include "render/device_matrix.h"
#include "render/mesh.h"
#include "render/render_device.h"
#include "render/scene_states.h"
#include "render/text_overlay.h"
#include "render/vertex_lighting.h"

namespace {
constexpr DWORD CLEAR_COLOR = 0xFF140050;
// Steps are per drawn frame, so speed follows the frame rate. At the camera code's 182 units per
// degree, 91 is half a degree and 273 one and a half.
constexpr Angle kSpinStep = 91;
constexpr Angle kLightStep = 273;
constexpr Angle kRestTilt = 8190;  // two units short of a quarter turn about x
constexpr Fixed kFirstMeshX = -FIXED_ONE;
constexpr Fixed kMeshSpacing = 2 * FIXED_ONE;

// The animation counters live for the whole run and wrap freely: they advance in
// unsigned arithmetic and are read back as signed angles.
uint32_t g_spinAngle = 0;
uint32_t g_lightAngle = 0;

Angle AsAngle(uint32_t counter) {
  return static_cast<Angle>(counter);
}
}  // namespace

Angle SceneSpinAngle() {
  return AsAngle(g_spinAngle);
}

Angle SceneLightAngle() {
  return AsAngle(g_lightAngle);
}

// Tick calls this only once the device is ready. The overlay comes after the meshes so that it
// lies over them, and both must be drawn before EndScene.
void DemoApp::RenderFrame() {
  IDirect3DMobileDevice* d = device->device;
  d->BeginScene();
  d->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, CLEAR_COLOR, 1.0f, 0);
  DrawScene();
  if (overlay) DrawOverlay();
  d->EndScene();
  device->Present();
}

void DemoApp::DrawScene() {
  IDirect3DMobileDevice* d = device->device;
  SetSceneRenderStates(d);
  SetSceneTextureStages(d, (flags & FLAG_NORMAL_MAP) != 0, (flags & FLAG_COLOR_MAP) != 0, normalMap,
                        colorMap);
  SetFixedTransform(d, D3DMTS_PROJECTION, projection);
  SetFixedTransform(d, D3DMTS_VIEW, view);

  if (flags & FLAG_AUTO_ROTATE) g_spinAngle += kSpinStep;
  if (flags & FLAG_LIGHT_ROTATE) {
    g_lightAngle += kLightStep;
    FixedMatrix rotation = IdentityMatrix;
    RotateY(rotation, AsAngle(g_lightAngle));
    // Row 2 of the turned identity, its z axis, becomes the light. It replaces the start-up
    // direction and stays in force when the flag goes off.
    light = {FixedMul(rotation.m[8], FIXED_ONE), FixedMul(rotation.m[9], FIXED_ONE),
             FixedMul(rotation.m[10], FIXED_ONE)};
  }

  Fixed x = kFirstMeshX;
  for (Mesh* mesh : meshes) {
    // A fresh copy per mesh keeps one mesh's offset and turn out of the next.
    FixedMatrix world = model;
    TranslateLocal(world, x, 0, 0);
    if (flags & FLAG_AUTO_ROTATE) {
      const Angle spin = AsAngle(g_spinAngle);
      RotateY(world, spin);
      RotateZ(world, spin >> 1);
    } else {
      RotateX(world, kRestTilt);
    }
    SetFixedTransform(d, D3DMTS_WORLD, world);
    FixedMatrix inverseWorld;
    InvertRigid(inverseWorld, world);
    // The light is written into the vertices for this mesh's current orientation, so this must
    // precede Draw.
    UpdateVertexLighting(*mesh, inverseWorld);
    mesh->Draw(*device);
    x = FixedAdd(x, kMeshSpacing);
  }
}

void DemoApp::UpdateVertexLighting(Mesh& mesh, const FixedMatrix& inverseWorld) {
  // Taking the light into the mesh's own space once saves turning the normal of each vertex. The
  // encoders get it at unit length and reversed, pointing towards the light.
  const FixedVec3 o = TransformDirection(light, inverseWorld);
  const FixedVec3 n = NormalizeFixed3(o.x, o.y, o.z);
  const FixedVec3 toLight{FixedNeg(n.x), FixedNeg(n.y), FixedNeg(n.z)};

  void* memory = nullptr;
  // Offset and size 0 lock the whole buffer. On failure the vertices keep their earlier contents
  // and are still drawn.
  if (!mesh.vertexBuffer || mesh.vertexBuffer->Lock(0, 0, &memory, D3DMLOCK_NOSYSLOCK) != 0) return;
  DeviceVertex* out = static_cast<DeviceVertex*>(memory);
  const SourceVertex* in = mesh.sourceVertices;
  // This must be the flag that DrawScene gives to SetSceneTextureStages, since it decides whether
  // the vertex colour holds a light vector or a grey.
  const bool tangentSpace = (flags & FLAG_NORMAL_MAP) != 0;
  for (int32_t k = 0; k < mesh.vertexCount; ++k, ++in, ++out) {
    out->x = in->x;
    out->y = in->y;
    out->z = in->z;
    out->u0 = out->u1 = in->u;
    out->v0 = out->v1 = in->v;
    out->color = tangentSpace ? EncodeTangentLight(*in, toLight) : EncodeDiffuseGrey(*in, toLight);
  }
  mesh.vertexBuffer->Unlock();
}

void DemoApp::DrawOverlay() {
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  constexpr uint32_t kYellow = 0xFFFFFF00;
  const auto F = [](int32_t units) { return static_cast<Fixed>(units * FIXED_ONE); };
  overlay->color = kWhite;
  overlay->Begin();
  const int32_t whole = fpsHundredths / 100;
  // 2997 hundredths split into 29 and 97 and print as 29.97; %02d keeps the zero in 30.05.
  overlay->Print(F(8), F(8), 0, F(16), F(32), L"%3d.%02d fps", whole, fpsHundredths - 100 * whole);
  if (flags & FLAG_ABOUT) {
    overlay->color = kYellow;
    overlay->Print(F(2), F(64), 0, F(24), F(48), L"%ls", WINDOW_TITLE);
    overlay->AddText(F(2), F(128), 0, F(16), F(32), L"by the gravelux developers");
    overlay->AddText(F(2), F(160), 0, F(16), F(32), L"https://example.com/gravelux");
  }
  overlay->End();
  overlay->Draw(*device);
}
