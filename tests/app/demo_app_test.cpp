/*
 * Starts the whole program through the fixture, drives it by window messages or direct calls, and
 * compares its fields, the device's records and the vertex memory with worked values. The fixture
 * builds a new app for every RunningApp test and takes it down afterwards, so a test may change
 * flags, light or camera freely. Process-wide things such as g_app and the device profile have to
 * be put back, because teardown and later tests depend on them. The start-up failure test builds
 * its own DemoApp, since the profile must change before Initialize runs.
 */
#include <cstring>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "app/resources/resource_ids.h"
#include "app_fixture.h"
#include "data/mesh_tables.h"
#include "render/mesh.h"
#include "render/text_overlay.h"

TEST_F(RunningApp, StartsWithBothMapsOnAndTheBackBufferAboveTheMenuBar) {
  ASSERT_TRUE(started);
  EXPECT_EQ(app->flags, 3u);
  ASSERT_NE(app->menuBar, nullptr);
  RECT window{}, menu{};
  GetWindowRect(app->window, &window);
  GetWindowRect(app->menuBar, &menu);
  EXPECT_EQ(window.bottom, menu.top);
  EXPECT_EQ(app->viewWidth, 480);
  // The height is what the menu bar leaves of 588 pixels, so it is worked out from the bar's
  // measured rectangle.
  EXPECT_EQ(app->viewHeight, 588 - (menu.bottom - menu.top));
  D3dmPixelView back{};
  ASSERT_TRUE(D3dmGetBackBuffer(Device(), &back));
  EXPECT_EQ(back.width, static_cast<uint32_t>(app->viewWidth));
  EXPECT_EQ(back.height, static_cast<uint32_t>(app->viewHeight));
  ASSERT_EQ(app->meshes.size(), 2u);
  EXPECT_EQ(app->meshes[0]->triangleCount, 1024);
  EXPECT_EQ(app->meshes[1]->vertexCount, 24);
  // The direction (1, -1, 2) at unit length in 16.16: 26752 times the square root of 6 is about
  // 65529, just under 65536.
  EXPECT_EQ(app->light.x, 26752);
  EXPECT_EQ(app->light.y, -26752);
  EXPECT_EQ(app->light.z, 53504);
  // Texture set 0 from the data files beside the executable.
  EXPECT_NE(app->normalMap, nullptr);
  EXPECT_NE(app->colorMap, nullptr);
}

// The buffers the program asks the device for, in start-up order: the overlay's quads
// and indices for 1024 glyphs, then each mesh's vertices and indices. Vertex buffers are
// write-only and unclipped (0xA0); the default device offers video memory for both kinds.
TEST_F(RunningApp, CreatesItsBuffersWithTheDocumentedArguments) {
  ASSERT_TRUE(started);
  struct Expected {
    D3DMRESOURCETYPE type;
    UINT length;
    DWORD usage, fvfOrFormat;
  };
  // A glyph takes four 24-byte vertices (96) and six 16-bit indices (12); a mesh takes 32 bytes a
  // vertex and 6 bytes a triangle. The last column is the vertex format for vertex buffers and the
  // index format for index buffers.
  const Expected expected[] = {
      {D3DMRTYPE_VERTEXBUFFER, 1024 * 96, 0xA0, 0x141},
      {D3DMRTYPE_INDEXBUFFER, 1024 * 12, 0, D3DMFMT_INDEX16},
      {D3DMRTYPE_VERTEXBUFFER, static_cast<UINT>(TeapotVertexCount) * 32, 0xA0, 0x240},
      {D3DMRTYPE_INDEXBUFFER, 1024 * 6, 0, D3DMFMT_INDEX16},
      {D3DMRTYPE_VERTEXBUFFER, 24 * 32, 0xA0, 0x240},
      {D3DMRTYPE_INDEXBUFFER, 12 * 6, 0, D3DMFMT_INDEX16},
  };
  const std::vector<D3dmBufferCreation> calls = D3dmGetBufferCreations(Device());
  // This has to stop the test on a mismatch, because the loop below runs over the calls and would
  // read past the table if there were more of them.
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].type, expected[i].type) << i;
    EXPECT_EQ(calls[i].length, expected[i].length) << i;
    EXPECT_EQ(calls[i].usage, expected[i].usage) << i;
    EXPECT_EQ(calls[i].fvfOrFormat, expected[i].fvfOrFormat) << i;
    EXPECT_EQ(calls[i].pool, D3DMPOOL_VIDEOMEM) << i;
  }
}

TEST_F(RunningApp, SelectingASetAgainLeavesNoExtraReference) {
  ASSERT_TRUE(started);
  Command(IDM_TEXTURE2);
  // Counted with set 2 already loaded, so choosing it again replaces like with like. Old textures
  // that were not released would raise the count.
  const uint32_t live = D3dmLiveObjectCount();
  ASSERT_NE(app->normalMap, nullptr);
  ASSERT_NE(app->colorMap, nullptr);
  Command(IDM_TEXTURE2);
  EXPECT_EQ(D3dmLiveObjectCount(), live);
  for (uint32_t id = IDM_TEXTURE0; id <= IDM_TEXTURE3; ++id) {
    Command(id);
    EXPECT_NE(app->normalMap, nullptr) << id;
    EXPECT_NE(app->colorMap, nullptr) << id;
  }
}

TEST_F(RunningApp, ShutdownTwiceReleasesEverythingOnce) {
  ASSERT_TRUE(started);
  app->Shutdown();
  // Read between the two calls, so the first must free everything by itself. The count needs no
  // device, whereas Device() would go through the pointer that is now null.
  EXPECT_EQ(D3dmLiveObjectCount(), 0u);
  app->Shutdown();
  EXPECT_TRUE(app->meshes.empty());
  EXPECT_EQ(app->device, nullptr);
}

TEST_F(RunningApp, TogglesAndCommandsFromTheMenu) {
  ASSERT_TRUE(started);
  struct Case {
    uint32_t command;
    uint32_t flag;
  };
  const Case toggles[] = {{IDM_COLORMAP, FLAG_COLOR_MAP},
                          {IDM_NORMALMAP, FLAG_NORMAL_MAP},
                          {IDM_ABOUT, FLAG_ABOUT},
                          {IDM_AUTOROTATE, FLAG_AUTO_ROTATE},
                          {IDM_LIGHTROTATE, FLAG_LIGHT_ROTATE}};
  // Sending the command twice flips the bit and flips it back, so the next row and the checks
  // after the loop start from 3 again.
  for (const Case& c : toggles) {
    const uint32_t before = app->flags;
    EXPECT_EQ(Command(c.command), 0);
    EXPECT_EQ(app->flags, before ^ c.flag) << c.command;
    Command(c.command);
    EXPECT_EQ(app->flags, before) << c.command;
  }
  const FixedMatrix view = app->view;
  // Ids without an action: they still return 0 and leave both the flags and the camera alone.
  for (uint32_t id : {IDM_MENU, 1004u, 1017u, 0u, 0xFFFFu}) {
    EXPECT_EQ(Command(id), 0);
    EXPECT_EQ(app->flags, 3u) << id;
    EXPECT_EQ(0, memcmp(&view, &app->view, sizeof view)) << id;
  }
  // The snapshot is the start pose, as nothing has moved the camera yet. Moving it first gives the
  // reset something to undo.
  app->MoveCamera(FIXED_ONE, 0, 0);
  Command(IDM_CAMERARESET);
  EXPECT_EQ(0, memcmp(&view, &app->view, sizeof view));
}

TEST_F(RunningApp, ArrowKeysMoveAndOtherKeysAreSwallowed) {
  ASSERT_TRUE(started);
  EXPECT_EQ(MainWindowProc(app->window, WM_KEYDOWN, VK_LEFT, 0), 0);
  EXPECT_EQ(app->view.m[12], -6553);
  const FixedMatrix view = app->view;
  // The snapshot follows the arrow key, so these keys must neither move the camera further nor put
  // it back.
  for (WPARAM key : {WPARAM{'A'}, WPARAM{VK_RETURN}, WPARAM{VK_F3}}) {
    EXPECT_EQ(MainWindowProc(app->window, WM_KEYDOWN, key, 0), 0);
    EXPECT_EQ(0, memcmp(&view, &app->view, sizeof view));
  }
}

TEST_F(RunningApp, StylusBeforeStartUpFinishedIsDropped) {
  ASSERT_TRUE(started);
  // The window can receive messages while Initialize is still running, before g_app is set.
  // Clearing the pointer recreates that state; if handled, the 90-pixel drag would turn the model
  // and the button would set a drag flag.
  g_app = nullptr;
  const FixedMatrix model = app->model;
  MainWindowProc(app->window, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
  MainWindowProc(app->window, WM_MOUSEMOVE, 0, MAKELPARAM(100, 10));
  EXPECT_EQ(app->flags, 3u);
  EXPECT_EQ(0, memcmp(&model, &app->model, sizeof model));
  Command(IDM_ABOUT);
  EXPECT_EQ(app->flags, 3u);
  // Put back so that the window procedure finds the app again when the fixture destroys the
  // window.
  g_app = app;
}

TEST_F(RunningApp, ExitClosesTheWindowAndQuitsWithCodeZero) {
  ASSERT_TRUE(started);
  Command(IDM_EXIT);
  const wince_test::PumpResult pumped = wince_test::PumpUntilIdle();
  EXPECT_TRUE(pumped.quit);
  EXPECT_EQ(pumped.quitCode, 0);
  EXPECT_FALSE(IsWindow(app->window));
  EXPECT_EQ(app->device, nullptr);  // the first shutdown ran from WM_DESTROY
  // The handle is dead by now; clearing it keeps the fixture's destructor from destroying the
  // window a second time.
  app->window = nullptr;
}

TEST_F(RunningApp, TextureStagesForEachMapCombination) {
  ASSERT_TRUE(started);
  struct Case {
    uint32_t flags;
    DWORD stage0Op, stage0Arg1, stage0Arg2, stage1Op;
  };
  // With both maps, stage 0 takes the dot product of the normal map and the light vector in the
  // vertex colour, and stage 1 multiplies in the colour map. With one map stage 1 is off. With
  // none the vertex grey passes straight through, and SELECTARG1 ignores the second argument.
  const Case cases[] = {
      {FLAG_NORMAL_MAP | FLAG_COLOR_MAP, D3DMTOP_DOTPRODUCT3, D3DMTA_TEXTURE, D3DMTA_DIFFUSE,
       D3DMTOP_MODULATE},
      {FLAG_NORMAL_MAP, D3DMTOP_DOTPRODUCT3, D3DMTA_TEXTURE, D3DMTA_DIFFUSE, D3DMTOP_DISABLE},
      {FLAG_COLOR_MAP, D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_DIFFUSE, D3DMTOP_DISABLE},
      {0, D3DMTOP_SELECTARG1, D3DMTA_DIFFUSE, D3DMTA_DIFFUSE, D3DMTOP_DISABLE},
  };
  for (const Case& c : cases) {
    app->flags = c.flags;
    // Drawing has to happen inside a scene, but the states stay set after EndScene and can be read
    // then.
    app->device->device->BeginScene();
    app->DrawScene();
    app->device->device->EndScene();
    DWORD v = 0;
    Device()->GetTextureStageState(0, D3DMTSS_COLOROP, &v);
    EXPECT_EQ(v, c.stage0Op) << c.flags;
    Device()->GetTextureStageState(0, D3DMTSS_COLORARG1, &v);
    EXPECT_EQ(v, c.stage0Arg1) << c.flags;
    Device()->GetTextureStageState(0, D3DMTSS_COLORARG2, &v);
    EXPECT_EQ(v, c.stage0Arg2) << c.flags;
    Device()->GetTextureStageState(1, D3DMTSS_COLOROP, &v);
    EXPECT_EQ(v, c.stage1Op) << c.flags;
    Device()->GetTextureStageState(0, D3DMTSS_ALPHAOP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DMTOP_DISABLE)) << c.flags;
    // Filters matter just where stage 0 samples a texture, so the untextured case is left out.
    if (c.flags & (FLAG_NORMAL_MAP | FLAG_COLOR_MAP)) {
      Device()->GetTextureStageState(0, D3DMTSS_MIPFILTER, &v);
      EXPECT_EQ(v, static_cast<DWORD>(D3DMTEXF_POINT)) << c.flags;
      Device()->GetTextureStageState(0, D3DMTSS_MAGFILTER, &v);
      EXPECT_EQ(v, static_cast<DWORD>(D3DMTEXF_LINEAR)) << c.flags;
    }
  }
  DWORD cull = 0;
  Device()->GetRenderState(D3DMRS_CULLMODE, &cull);
  EXPECT_EQ(cull, static_cast<DWORD>(D3DMCULL_CCW));
}

TEST_F(RunningApp, VertexLightingWorkedExampleOnTheCube) {
  ASSERT_TRUE(started);
  // Identity rotation and the light straight along +z: the cube's -z face (its
  // vertices 4 to 7) faces the light with the encoding of a flat normal.
  app->light = {0, 0, FIXED_ONE};
  Mesh& cube = *app->meshes[1];
  FixedMatrix inverse = IdentityMatrix;
  app->UpdateVertexLighting(cube, inverse);
  void* memory = nullptr;
  ASSERT_EQ(cube.vertexBuffer->Lock(0, 0, &memory, 0), 0);
  const DeviceVertex* v = static_cast<const DeviceVertex*>(memory);
  // The light travels along +z, so the direction toward it equals this face's normal: blue is 255.
  // The tangent and binormal parts are 0, which encodes as 127.5 rounded down, 0x7F, in red and
  // green.
  EXPECT_EQ(v[4].color, 0x007F7FFFu);
  EXPECT_EQ(v[4].u0, v[4].u1);
  EXPECT_EQ(v[4].x, 0.5f);
  // Unlocked before the next lighting pass writes to the buffer. The pointer is no longer valid
  // after this, so it is fetched again below.
  cube.vertexBuffer->Unlock();

  app->flags &= ~FLAG_NORMAL_MAP;
  app->UpdateVertexLighting(cube, inverse);
  ASSERT_EQ(cube.vertexBuffer->Lock(0, 0, &memory, 0), 0);
  v = static_cast<const DeviceVertex*>(memory);
  // Without the normal map the colour is a plain grey: N.L is 1, giving 255 in all three channels.
  EXPECT_EQ(v[4].color, 0x00FFFFFFu);
  // N.L is -1 here and is clamped to 0, not wrapped into a bright value.
  EXPECT_EQ(v[0].color, 0u);  // the +z face looks away
  cube.vertexBuffer->Unlock();
}

TEST(StartupFailure, NoDeviceMeansAMessageAndNoRunningProgram) {
  BuildSineTable();
  HINSTANCE instance = wince_test::RegisterTestModule(&g_moduleResources, true);
  // A display format the software device cannot present: CreateDevice fails.
  D3dmProfile profile = D3dmDefaultProfile();
  profile.displayFormat = D3DMFMT_P8;
  D3dmSetProfile(profile);
  DemoApp app;
  ASSERT_TRUE(app.RegisterWindowClass(instance));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(app.Initialize(SW_SHOW));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("3D device could not be created"), std::string::npos) << said;
  EXPECT_TRUE(app.meshes.empty());
  EXPECT_EQ(app.overlay, nullptr);
  // Shutdown must cope with a start that stopped part-way, with no meshes and no overlay.
  app.Shutdown();
  // Initialize may have created the window before the device failed. g_app was not set for this
  // app, so Shutdown is called directly above.
  if (app.window) DestroyWindow(app.window);
  EXPECT_EQ(D3dmLiveObjectCount(), 0u);
  // The profile belongs to the process, so a later test would also fail to get its device if this
  // one stayed in force.
  D3dmRestoreDefaultProfile();
  wince_test::ResetShell();
}
