// State-setting calls: stored as the pipeline reads them; anything unknown refused.
#include <cstring>

#include "tests/d3dm/device_fixture.h"

namespace {

using States = DeviceTest;

TEST_F(States, DefaultsAfterCreation) {
  // The returned pointer gives a live view of the state: the tests in this file take it once and
  // then watch later calls change what it shows.
  const DeviceState* s = D3dmGetDeviceState(device_);
  EXPECT_EQ(s->renderStates[D3DMRS_ZENABLE], D3DMZB_TRUE);  // automatic depth buffer
  EXPECT_EQ(s->renderStates[D3DMRS_CULLMODE], D3DMCULL_CCW);
  EXPECT_EQ(s->renderStates[D3DMRS_ZFUNC], D3DMCMP_LESSEQUAL);
  EXPECT_EQ(s->stageStates[0][D3DMTSS_COLOROP], D3DMTOP_MODULATE);
  // Stage 1 starts disabled, so only stage 0 takes part until a program turns the second one on.
  EXPECT_EQ(s->stageStates[1][D3DMTSS_COLOROP], D3DMTOP_DISABLE);
  // Each stage starts with the coordinate set of its own number.
  EXPECT_EQ(s->stageStates[1][D3DMTSS_TEXCOORDINDEX], 1u);
  EXPECT_EQ(s->stageStates[0][D3DMTSS_ADDRESSU], D3DMTADDRESS_WRAP);
  EXPECT_EQ(s->viewport.width, kWidth);
  EXPECT_EQ(s->viewport.height, kHeight);
  EXPECT_EQ(s->transforms[kTransformView].m[3][3], 1.0f);
  EXPECT_EQ(s->targetFormat, D3DMFMT_R5G6B5);
  EXPECT_EQ(s->targetWidth, kWidth);
  ASSERT_NE(s->depth, nullptr);
  // Depth takes two bytes per pixel, with no padding between rows.
  EXPECT_EQ(s->depthPitch, kWidth * 2);
}

TEST_F(States, RenderStatesStoredOrRefused) {
  const DeviceState* s = D3dmGetDeviceState(device_);
  // The program's scene and overlay values.
  const std::pair<D3DMRENDERSTATETYPE, DWORD> good[] = {{D3DMRS_CULLMODE, D3DMCULL_CCW},
                                                        {D3DMRS_LIGHTING, 0},
                                                        {D3DMRS_SPECULARENABLE, 0},
                                                        {D3DMRS_ZENABLE, 0},
                                                        {D3DMRS_ZWRITEENABLE, 1},
                                                        {D3DMRS_ALPHABLENDENABLE, 1},
                                                        {D3DMRS_ALPHATESTENABLE, 0},
                                                        {D3DMRS_SRCBLEND, D3DMBLEND_ONE},
                                                        {D3DMRS_DESTBLEND, D3DMBLEND_INVSRCCOLOR}};
  for (const auto& [state, value] : good) {
    // Each value is checked twice, in the state the pipeline reads and through the public getter.
    EXPECT_EQ(device_->SetRenderState(state, value), D3DM_OK) << state;
    EXPECT_EQ(s->renderStates[state], value) << state;
    // None of the table's values is 0xFFFF, so a getter that wrote nothing would be caught.
    DWORD read = 0xFFFF;
    EXPECT_EQ(device_->GetRenderState(state, &read), D3DM_OK);
    EXPECT_EQ(read, value);
  }
  // Taken after the accepted values are in place, so the comparison below shows that no refused
  // call changed any of them.
  uint32_t before[kRenderStateCount];
  std::memcpy(before, s->renderStates, sizeof(before));
  // The first member is a plain integer so that negative and unknown state numbers can be listed;
  // the cast happens at the call. The later rows pair a known state with a value outside its
  // range, such as 256 for the 8-bit alpha reference.
  const std::pair<int32_t, DWORD> bad[] = {{-1, 0},
                                           {16, 0},
                                           {47, 1},
                                           {63, 0},
                                           {64, 0},
                                           {1000, 0},  // unknown numbers
                                           {D3DMRS_CULLMODE, 0},
                                           {D3DMRS_CULLMODE, 4},
                                           {D3DMRS_ZENABLE, 2},
                                           {D3DMRS_SRCBLEND, 12},
                                           {D3DMRS_ZFUNC, 9},
                                           {D3DMRS_ALPHAREF, 256},
                                           {D3DMRS_FILLMODE, 0},
                                           {D3DMRS_BLENDOP, 6}};
  for (const auto& [state, value] : bad) {
    EXPECT_EQ(device_->SetRenderState(static_cast<D3DMRENDERSTATETYPE>(state), value),
              D3DMERR_INVALIDCALL)
        << state << " = " << value;
  }
  EXPECT_EQ(std::memcmp(before, s->renderStates, sizeof(before)), 0);
  DWORD read;
  // Reading an unknown state is refused just like setting one.
  EXPECT_EQ(device_->GetRenderState(static_cast<D3DMRENDERSTATETYPE>(200), &read),
            D3DMERR_INVALIDCALL);
}

TEST_F(States, TextureStageStatesStoredOrRefused) {
  const DeviceState* s = D3dmGetDeviceState(device_);
  // The program's textured stage: the numbers and values it passes.
  const std::pair<D3DMTEXTURESTAGESTATETYPE, DWORD> good[] = {
      {D3DMTSS_COLORARG1, D3DMTA_TEXTURE},
      {D3DMTSS_COLORARG2, D3DMTA_DIFFUSE},
      {D3DMTSS_RESULTARG, D3DMTA_CURRENT},
      {D3DMTSS_COLOROP, D3DMTOP_DOTPRODUCT3},
      {D3DMTSS_ALPHAOP, D3DMTOP_DISABLE},
      {D3DMTSS_MAGFILTER, D3DMTEXF_LINEAR},
      {D3DMTSS_MINFILTER, D3DMTEXF_LINEAR},
      {D3DMTSS_MIPFILTER, D3DMTEXF_POINT},
      {D3DMTSS_TEXCOORDINDEX, 0}};
  for (const auto& [state, value] : good) {
    EXPECT_EQ(device_->SetTextureStageState(1, state, value), D3DM_OK) << state;
    EXPECT_EQ(s->stageStates[1][state], value) << state;
  }
  uint32_t before[kTextureStageCount][kStageStateCount];
  std::memcpy(before, s->stageStates, sizeof(before));
  // Some refused values are fine elsewhere: D3DMTA_TEXTURE is accepted as a colour argument above
  // but not as the place a result goes, and a magnification filter cannot be NONE.
  const std::pair<int32_t, DWORD> bad[] = {{0, 0},
                                           {16, 0},
                                           {22, 1},
                                           {31, 0},
                                           {32, 0},
                                           {-5, 0},  // unknown numbers
                                           {D3DMTSS_COLOROP, 0},
                                           {D3DMTSS_COLOROP, 5},
                                           {D3DMTSS_COLORARG1, 6},
                                           {D3DMTSS_COLORARG1, 0x40},
                                           {D3DMTSS_RESULTARG, D3DMTA_TEXTURE},
                                           {D3DMTSS_MAGFILTER, D3DMTEXF_NONE},
                                           {D3DMTSS_MIPFILTER, 3},
                                           {D3DMTSS_ADDRESSU, 0},
                                           {D3DMTSS_TEXCOORDINDEX, 4}};
  for (const auto& [state, value] : bad) {
    EXPECT_EQ(
        device_->SetTextureStageState(0, static_cast<D3DMTEXTURESTAGESTATETYPE>(state), value),
        D3DMERR_INVALIDCALL)
        << state << " = " << value;
  }
  // Stages are numbered 0 and 1. Number 2 is refused even with a valid state and value, and
  // SetTexture refuses it even for null.
  EXPECT_EQ(device_->SetTextureStageState(2, D3DMTSS_COLOROP, D3DMTOP_DISABLE),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTexture(2, nullptr), D3DMERR_INVALIDCALL);
  EXPECT_EQ(std::memcmp(before, s->stageStates, sizeof(before)), 0);
}

TEST_F(States, FixedTransformsBecomeFloatsAndReadBackExactly) {
  D3DMMATRIX fixed{};
  for (int r = 0; r < 4; ++r) {
    // Each element is half of its index less 8, in 16.16 form: the first is -8 / 2 = -4.0 and the
    // last is 7 / 2 = 3.5. All 16 differ, so swapped rows and columns would be noticed.
    for (int c = 0; c < 4; ++c) fixed.fixed[r][c] = (r * 4 + c - 8) * 0x8000;  // n / 2
  }
  // 2 / 480 x 65536 is 273.07, cut to 273. This replaces the -4.0 set by the loop.
  fixed.fixed[0][0] = 273;  // the overlay's 2/480
  ASSERT_EQ(device_->SetTransform(D3DMTS_PROJECTION, &fixed, D3DMFMT_D3DMVALUE_FIXED), D3DM_OK);
  const DeviceState* s = D3dmGetDeviceState(device_);
  // The format passed in is remembered next to the converted matrix.
  EXPECT_EQ(s->transformFormats[kTransformProjection], D3DMFMT_D3DMVALUE_FIXED);
  // An exact comparison is right here: 273 fits a float's 24-bit mantissa, and dividing by 65536
  // only changes the exponent.
  EXPECT_EQ(s->transforms[kTransformProjection].m[0][0], 273.0f / 65536.0f);
  EXPECT_EQ(s->transforms[kTransformProjection].m[3][3], 3.5f);
  EXPECT_EQ(s->transforms[kTransformProjection].m[0][1], -3.5f);
  D3DMMATRIX back;
  ASSERT_EQ(device_->GetTransform(D3DMTS_PROJECTION, &back, D3DMFMT_D3DMVALUE_FIXED), D3DM_OK);
  // Going to float and back must not change a bit of any of the sixteen values.
  EXPECT_EQ(std::memcmp(&back, &fixed, sizeof(back)), 0);
  // The getter converts to the format asked for, whichever one the matrix was set in.
  ASSERT_EQ(device_->GetTransform(D3DMTS_PROJECTION, &back, D3DMFMT_D3DMVALUE_FLOAT), D3DM_OK);
  EXPECT_EQ(back.m[3][3], 3.5f);

  D3DMMATRIX floats{};
  floats.m[0][0] = 2.0f;
  floats.m[3][1] = -0.25f;
  ASSERT_EQ(device_->SetTransform(D3DMTS_WORLD, &floats, D3DMFMT_D3DMVALUE_FLOAT), D3DM_OK);
  EXPECT_EQ(s->transforms[kTransformWorld].m[3][1], -0.25f);
  ASSERT_EQ(device_->GetTransform(D3DMTS_WORLD, &back, D3DMFMT_D3DMVALUE_FIXED), D3DM_OK);
  // 2.0 x 65536 is 0x20000 and -0.25 x 65536 is -0x4000.
  EXPECT_EQ(back.fixed[0][0], 0x20000);
  EXPECT_EQ(back.fixed[3][1], -0x4000);

  EXPECT_EQ(device_->SetTransform(static_cast<D3DMTRANSFORMSTATETYPE>(3), &floats,
                                  D3DMFMT_D3DMVALUE_FLOAT),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTransform(D3DMTS_VIEW, &floats, D3DMFMT_R5G6B5), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTransform(D3DMTS_VIEW, nullptr, D3DMFMT_D3DMVALUE_FLOAT),
            D3DMERR_INVALIDCALL);
  // The matrix offered in the refused calls has 2.0 in this element, so 1.0 shows that the view
  // transform was left as it was.
  EXPECT_EQ(s->transforms[kTransformView].m[0][0], 1.0f);
}

TEST_F(States, ViewportMustFitTheTarget) {
  // 8 + (kWidth - 8) is exactly kWidth, so this viewport ends on the target's edge and just fits.
  const D3DMVIEWPORT good{8, 4, kWidth - 8, kHeight - 4, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&good), D3DM_OK);
  // The last row guards against overflow: 0xFFFFFFF0 + 32 wraps to 16 in 32 bits, so a check that
  // simply added X and Width would take it for a small viewport.
  const D3DMVIEWPORT bad[] = {
      {0, 0, kWidth + 1, kHeight, 0.0f, 1.0f}, {1, 0, kWidth, kHeight, 0.0f, 1.0f},
      {0, 0, 0, kHeight, 0.0f, 1.0f},          {0, 0, kWidth, kHeight, -0.5f, 1.0f},
      {0, 0, kWidth, kHeight, 0.0f, 2.0f},     {0xFFFFFFF0u, 0, 32, 8, 0.0f, 1.0f}};
  for (const D3DMVIEWPORT& v : bad) EXPECT_EQ(device_->SetViewport(&v), D3DMERR_INVALIDCALL);
  D3DMVIEWPORT read;
  // The accepted viewport is still in force after six refusals.
  ASSERT_EQ(device_->GetViewport(&read), D3DM_OK);
  EXPECT_EQ(read.X, 8u);
  EXPECT_EQ(read.Width, kWidth - 8);
}

TEST_F(States, StreamSourceAndIndices) {
  IDirect3DMobileVertexBuffer* vb = nullptr;
  IDirect3DMobileIndexBuffer* ib = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(240, 0xA0, 0x141, D3DMPOOL_VIDEOMEM, &vb), D3DM_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DMFMT_INDEX16, D3DMPOOL_VIDEOMEM, &ib), D3DM_OK);
  // The stride may not be smaller than one vertex of the buffer's format; 24, used below, is the
  // smallest that fits.
  EXPECT_EQ(device_->SetStreamSource(0, vb, 20), D3DMERR_INVALIDCALL);  // below 24 bytes
  EXPECT_EQ(device_->SetStreamSource(1, vb, 24), D3DMERR_INVALIDCALL);
  const DeviceState* s = D3dmGetDeviceState(device_);
  // Both refused calls left the stream unbound.
  EXPECT_EQ(s->vertices, nullptr);
  ASSERT_EQ(device_->SetStreamSource(0, vb, 24), D3DM_OK);
  // Binding copies the stride, format and size into the state, where draws can check their ranges
  // against them.
  EXPECT_EQ(s->stride, 24u);
  EXPECT_EQ(s->fvf, 0x141u);
  EXPECT_EQ(s->vertexBytes, 240u);
  ASSERT_EQ(device_->SetIndices(ib), D3DM_OK);
  // 12 bytes hold six 16-bit indices; the state counts indices, not bytes.
  EXPECT_EQ(s->indexCount, 6u);
  // Null unbinds.
  ASSERT_EQ(device_->SetStreamSource(0, nullptr, 0), D3DM_OK);
  ASSERT_EQ(device_->SetIndices(nullptr), D3DM_OK);
  EXPECT_EQ(s->vertices, nullptr);
  EXPECT_EQ(s->indices, nullptr);
  // Binding took no reference, so these are the last ones, and the state no longer points at
  // either buffer when they go.
  vb->Release();
  ib->Release();
}

TEST_F(States, CallsAreCounted) {
  // Clears whatever was counted during set-up, so the totals below come from the four calls that
  // follow.
  D3dmResetCallCounts(device_);
  device_->SetRenderState(D3DMRS_ZENABLE, 0);
  device_->SetRenderState(static_cast<D3DMRENDERSTATETYPE>(99), 0);  // refused, still a call
  device_->SetTextureStageState(0, D3DMTSS_COLOROP, D3DMTOP_DISABLE);
  device_->SetTexture(0, nullptr);
  // Setting two render states gives 2 although one was refused, and calls never made must read
  // zero.
  const D3dmCallCounts c = D3dmGetCallCounts(device_);
  EXPECT_EQ(c.setRenderState, 2u);
  EXPECT_EQ(c.setTextureStageState, 1u);
  EXPECT_EQ(c.setTexture, 1u);
  EXPECT_EQ(c.setTransform, 0u);
  EXPECT_EQ(c.drawIndexedPrimitive, 0u);
}

}  // namespace
