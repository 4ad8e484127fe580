// DrawIndexedPrimitive's ranges at their limits: every draw that just fits is taken and
// the same draw one index, one vertex or one byte past the end is refused.
#include <cstring>
#include <vector>

#include "tests/d3dm/device_fixture.h"

namespace {

// 24-byte vertices (16.16 position, colour, one coordinate set) 32 bytes apart, so a
// buffer's last vertex needs 24 bytes, not a whole stride.
constexpr DWORD kFvf = D3DMFVF_XYZ_FIXED | D3DMFVF_DIFFUSE | D3DMFVF_TEX1;
constexpr UINT kStride = 32, kVertexSize = 24;
const std::vector<uint16_t> kIndices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};

class DrawRange : public DeviceTest {
 protected:
  void TearDown() override {
    Unbind();
    DeviceTest::TearDown();
  }
  void Unbind() {
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    vb_ = nullptr, ib_ = nullptr;
  }
  void Bind(UINT vertexBytes) {
    Unbind();
    ASSERT_EQ(device_->CreateVertexBuffer(vertexBytes, 0, kFvf, D3DMPOOL_VIDEOMEM, &vb_), D3DM_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(static_cast<UINT>(kIndices.size() * 2), 0, D3DMFMT_INDEX16,
                                         D3DMPOOL_VIDEOMEM, &ib_),
              D3DM_OK);
    void* p = nullptr;
    ASSERT_EQ(vb_->Lock(0, 0, &p, 0), D3DM_OK);
    std::memset(p, 0, vertexBytes);  // every vertex at the origin: nothing to see
    vb_->Unlock();
    ASSERT_EQ(ib_->Lock(0, 0, &p, 0), D3DM_OK);
    std::memcpy(p, kIndices.data(), kIndices.size() * 2);
    ib_->Unlock();
    ASSERT_EQ(device_->SetStreamSource(0, vb_, kStride), D3DM_OK);
    ASSERT_EQ(device_->SetIndices(ib_), D3DM_OK);
  }
  IDirect3DMobileVertexBuffer* vb_ = nullptr;
  IDirect3DMobileIndexBuffer* ib_ = nullptr;
};

TEST_F(DrawRange, EachLimitHoldsAtTheEdgeAndOnePastIsRefused) {
  constexpr UINT kEight = 7 * kStride + kVertexSize;  // exactly eight vertices
  struct Case {
    const char* what;
    UINT bytes;
    D3DMPRIMITIVETYPE type;
    int32_t base;
    UINT minIndex, vertices, start, count;
    bool taken;
  };
  const D3DMPRIMITIVETYPE list = D3DMPT_TRIANGLELIST, strip = D3DMPT_TRIANGLESTRIP,
                          fan = D3DMPT_TRIANGLEFAN;
  const Case cases[] = {
      // Indices: a list takes 3 per triangle, a strip or a fan 2 more than triangles.
      {"list to the last index", kEight, list, 0, 0, 8, 3, 3, true},
      {"list one index past", kEight, list, 0, 0, 8, 4, 3, false},
      {"all twelve indices", kEight, list, 0, 0, 8, 0, 4, true},
      {"thirteen indices", kEight, list, 0, 0, 8, 0, 5, false},
      {"strip to the last index", kEight, strip, 0, 0, 8, 1, 9, true},
      {"strip one index past", kEight, strip, 0, 0, 8, 2, 9, false},
      {"strip one triangle more", kEight, strip, 0, 0, 8, 0, 11, false},
      {"fan to the last index", kEight, fan, 0, 0, 8, 0, 10, true},
      {"fan one index past", kEight, fan, 0, 0, 8, 1, 10, false},
      // Vertices: base + minIndex + vertices against what the buffer holds; the last
      // vertex needs only its own 24 bytes.
      {"eight vertices in 248 bytes", kEight, list, 0, 0, 8, 0, 4, true},
      {"eight vertices in 247 bytes", kEight - 1, list, 0, 0, 8, 0, 4, false},
      {"seven vertices in 247 bytes", kEight - 1, list, 0, 0, 7, 0, 1, true},
      {"upper four at the end", kEight, list, 0, 4, 4, 6, 2, true},
      {"upper four moved one past", kEight, list, 1, 4, 4, 6, 2, false},
      {"base before the start", kEight, list, -1, 1, 3, 0, 1, false},
      // Index values: each must lie in [minIndex, minIndex + vertices).
      {"indices 4 to 7 in range 4..7", kEight, list, 0, 4, 4, 6, 2, true},
      {"index 7 one past range 4..6", kEight, list, 0, 4, 3, 6, 2, false},
      {"index 4 one below range 5..7", kEight, list, 0, 5, 3, 6, 2, false},
  };
  for (const Case& c : cases) {
    Bind(c.bytes);
    ASSERT_EQ(device_->BeginScene(), D3DM_OK);
    EXPECT_EQ(
        device_->DrawIndexedPrimitive(c.type, c.base, c.minIndex, c.vertices, c.start, c.count),
        c.taken ? D3DM_OK : D3DMERR_INVALIDCALL)
        << c.what;
    ASSERT_EQ(device_->EndScene(), D3DM_OK);
  }
}

}  // namespace
