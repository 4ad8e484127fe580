// Scenes, Clear and the argument checks in front of the pipeline.
#include <cstring>

#include "tests/d3dm/device_fixture.h"

namespace {

using Frames = DeviceTest;

// The target is R5G6B5, so the low bits are lost: red 0x14 keeps 2 of 31 and blue 0x50 keeps 10 of
// 31. Widened to 8 bits again these become 0x10 and 0x52, which is why the pixel reads below
// expect 0xFF100052 and not this constant.
constexpr DWORD kClearColor = 0xFF140050;  // the demo's: red 0x14, blue 0x50

TEST_F(Frames, ClearFillsTargetAndDepthOfTheViewport) {
  ASSERT_EQ(device_->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, kClearColor, 1.0f, 0),
            D3DM_OK);
  D3dmPixelView back;
  ASSERT_TRUE(D3dmGetBackBuffer(device_, &back));
  // 2 << 11 | 10 gives 0x100A; green is zero and adds nothing.
  const uint16_t want = (0x14 >> 3) << 11 | (0x50 >> 3);
  for (UINT y = 0; y < kHeight; ++y) {
    // Rows are found through the pitch in bytes, so the cast to 16-bit pixels comes only after the
    // row offset is added.
    const uint16_t* row = reinterpret_cast<const uint16_t*>(back.bits + y * back.pitch);
    for (UINT x = 0; x < kWidth; ++x) ASSERT_EQ(row[x], want) << x << "," << y;
  }
  EXPECT_EQ(D3dmReadDepth(device_, 5, 5), 0xFFFF);

  // Depth only, a viewport in the middle, and rectangles cut to it.
  const D3DMVIEWPORT v{10, 10, 20, 20, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&v), D3DM_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DMCLEAR_ZBUFFER, 0, 0.5f, 0), D3DM_OK);
  // Half of the 16-bit depth range is 32767.5; the expected value is 32768, not the truncated
  // 32767.
  EXPECT_EQ(D3dmReadDepth(device_, 10, 10), 32768);
  EXPECT_EQ(D3dmReadDepth(device_, 29, 29), 32768);
  // The viewport covers 10 to 29 on both axes: 10 + 20 = 30 is the first column outside, and it
  // still holds the depth of the first Clear.
  EXPECT_EQ(D3dmReadDepth(device_, 30, 29), 0xFFFF);
  EXPECT_EQ(D3dmReadDepth(device_, 9, 10), 0xFFFF);
  EXPECT_EQ(D3dmReadBackPixel(device_, 15, 15), 0xFF100052u);  // the colour untouched

  // Right and bottom edges are exclusive. Cut to the viewport, the first rectangle leaves pixels
  // 10 to 11 and the second 25 to 29, so a rectangle reaching beyond the target is clipped, not
  // refused.
  const D3DMRECT rects[2] = {{0, 0, 12, 12}, {25, 25, 100, 100}};
  ASSERT_EQ(device_->Clear(2, rects, D3DMCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3DM_OK);
  EXPECT_EQ(D3dmReadBackPixel(device_, 11, 11), 0xFFFFFFFFu);
  EXPECT_EQ(D3dmReadBackPixel(device_, 9, 11), 0xFF100052u);   // outside the viewport
  EXPECT_EQ(D3dmReadBackPixel(device_, 12, 12), 0xFF100052u);  // outside the rectangles
  EXPECT_EQ(D3dmReadBackPixel(device_, 29, 29), 0xFFFFFFFFu);
  EXPECT_EQ(D3dmReadBackPixel(device_, 30, 30), 0xFF100052u);
}

// One broken rule per call: no flag at all, stencil on a device whose depth buffer has none, an
// unknown flag, a count without an array, and a depth above 1.
TEST_F(Frames, ClearRefusals) {
  EXPECT_EQ(device_->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DMCLEAR_STENCIL, 0, 1.0f, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(0, nullptr, 0x10, 0, 1.0f, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(1, nullptr, D3DMCLEAR_TARGET, 0, 1.0f, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DMCLEAR_ZBUFFER, 0, 1.5f, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(D3dmReadDepth(device_, 0, 0), 0xFFFF);
}

TEST_F(Frames, ScenesNestOnce) {
  EXPECT_EQ(device_->EndScene(), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->BeginScene(), D3DM_OK);
  // A second BeginScene is refused but leaves the first scene open, so the single EndScene after
  // it still succeeds and the next one has nothing to close.
  EXPECT_EQ(device_->BeginScene(), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3DM_OK);
  EXPECT_EQ(device_->EndScene(), D3DMERR_INVALIDCALL);
}

class DrawChecks : public DeviceTest {
 protected:
  void SetUp() override {
    // The base fixture goes first because it supplies the device that the buffers are created on.
    DeviceTest::SetUp();
    // Eight vertices of the scene's format, twelve indices.
    ASSERT_EQ(device_->CreateVertexBuffer(8 * 32, 0xA0, 0x240, D3DMPOOL_VIDEOMEM, &vb_), D3DM_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(24, 0, D3DMFMT_INDEX16, D3DMPOOL_VIDEOMEM, &ib_), D3DM_OK);
    void* data;
    ASSERT_EQ(ib_->Lock(0, 0, &data, 0), D3DM_OK);
    // The second half of the list uses only vertices 4 to 7, so a draw starting at index 6 can
    // declare the narrow range 4..7.
    const uint16_t indices[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    std::memcpy(data, indices, sizeof(indices));
    ib_->Unlock();
    ASSERT_EQ(device_->SetStreamSource(0, vb_, 32), D3DM_OK);
    ASSERT_EQ(device_->SetIndices(ib_), D3DM_OK);
  }
  void TearDown() override {
    // The buffers keep the device alive, so they go before the base fixture's teardown. The null
    // checks cover a SetUp that stopped at a failed assertion.
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    DeviceTest::TearDown();
  }
  HRESULT Draw(int32_t base, UINT minIndex, UINT vertices, UINT start, UINT triangles) {
    return device_->DrawIndexedPrimitive(D3DMPT_TRIANGLELIST, base, minIndex, vertices, start,
                                         triangles);
  }
  IDirect3DMobileVertexBuffer* vb_ = nullptr;
  IDirect3DMobileIndexBuffer* ib_ = nullptr;
};

TEST_F(DrawChecks, ArgumentsChecked) {
  EXPECT_EQ(Draw(0, 0, 8, 0, 4), D3DMERR_INVALIDCALL);  // outside a scene
  ASSERT_EQ(device_->BeginScene(), D3DM_OK);
  EXPECT_EQ(Draw(0, 0, 8, 0, 4), D3DM_OK);
  // Two triangles read indices 6 to 11, whose values 4 to 7 just fill the declared range.
  EXPECT_EQ(Draw(0, 4, 4, 6, 2), D3DM_OK);
  struct Case {
    int32_t base;
    UINT minIndex, vertices, start, triangles;
  };
  // Each row departs from the accepted draw (0, 0, 8, 0, 4). For example, five triangles need 15
  // indices of the 12, and base 1 with 8 vertices reaches a ninth.
  const Case bad[] = {
      {0, 0, 8, 0, 5},   // more indices than the buffer holds
      {0, 0, 8, 3, 4},   // starts too late for four triangles
      {0, 0, 8, 0, 0},   // nothing to draw
      {0, 0, 9, 0, 4},   // more vertices than the buffer holds
      {1, 0, 8, 0, 4},   // moved past the end by the base vertex
      {-1, 0, 8, 0, 4},  // before the start
      {0, 0, 4, 0, 4},   // indices 4 to 7 lie outside the declared range
      {0, 0, 0, 0, 4},
  };
  for (const Case& c : bad) {
    EXPECT_EQ(Draw(c.base, c.minIndex, c.vertices, c.start, c.triangles), D3DMERR_INVALIDCALL)
        << c.base << " " << c.minIndex << " " << c.vertices << " " << c.start << " " << c.triangles;
  }
  EXPECT_EQ(device_->DrawIndexedPrimitive(static_cast<D3DMPRIMITIVETYPE>(9), 0, 0, 8, 0, 1),
            D3DMERR_INVALIDCALL);
  // With the indices unbound, the very draw that succeeded above is refused.
  ASSERT_EQ(device_->SetIndices(nullptr), D3DM_OK);
  EXPECT_EQ(Draw(0, 0, 8, 0, 4), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3DM_OK);
}

}  // namespace
