// Vertex and index buffers: creation, description and the lock rules.
#include <cstring>

#include "tests/d3dm/device_fixture.h"

namespace {

using Buffers = DeviceTest;

// Uses 72 bytes, room for 36 indices, and checks that a buffer takes one lock at a time and that a
// refused lock doesn't leave it locked.
TEST_F(Buffers, LockRangesAndMisuse) {
  IDirect3DMobileIndexBuffer* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(72, 0, D3DMFMT_INDEX16, D3DMPOOL_VIDEOMEM, &ib), D3DM_OK);
  void* whole = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &whole, 0), D3DM_OK);  // offset 0, size 0: the whole buffer
  std::memset(whole, 0xAB, 72);
  void* again = nullptr;
  EXPECT_EQ(ib->Lock(0, 0, &again, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(again, nullptr);
  ASSERT_EQ(ib->Unlock(), D3DM_OK);
  EXPECT_EQ(ib->Unlock(), D3DMERR_INVALIDCALL);

  struct Case {
    UINT offset, size;
    bool ok;
  };
  // Size 0 means from the offset to the end, but an offset of 72 leaves nothing and is refused. In
  // the last case offset plus size wraps to 16 in 32 bits, so a plain check of the sum against 72
  // would accept it.
  const Case cases[] = {{8, 0, true},   {8, 64, true},  {71, 1, true},           {72, 0, false},
                        {8, 65, false}, {0, 73, false}, {0xFFFFFFF0u, 32, false}};
  for (const Case& c : cases) {
    void* data = nullptr;
    const HRESULT hr = ib->Lock(c.offset, c.size, &data, 0);
    EXPECT_EQ(hr >= 0, c.ok) << c.offset << "+" << c.size;
    if (hr >= 0) {
      // The first lock's address serves as the base, so the storage must stay in place between
      // locks.
      EXPECT_EQ(data, static_cast<uint8_t*>(whole) + c.offset);
      // Without this the next valid range would be refused because the buffer is still locked.
      ib->Unlock();
    }
  }
  EXPECT_EQ(ib->Lock(0, 0, nullptr, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(ib->Lock(0, 0, &again, 0x100), D3DMERR_INVALIDCALL);
  // The contents stay as written across locks.
  ASSERT_EQ(ib->Lock(0, 0, &again, D3DMLOCK_READONLY), D3DM_OK);
  // Byte 71 is the last one, so the fill must have survived to the very end of the buffer.
  EXPECT_EQ(static_cast<uint8_t*>(again)[71], 0xAB);
  ib->Unlock();

  D3DMINDEXBUFFER_DESC desc;
  ASSERT_EQ(ib->GetDesc(&desc), D3DM_OK);
  EXPECT_EQ(desc.Format, D3DMFMT_INDEX16);
  EXPECT_EQ(desc.Size, 72u);
  ib->Release();
}

TEST_F(Buffers, CreationArguments) {
  IDirect3DMobileVertexBuffer* vb = nullptr;
  IDirect3DMobileIndexBuffer* ib = nullptr;
  // The program's two vertex formats and usage.
  for (DWORD fvf : {0x240u, 0x141u}) {
    ASSERT_EQ(device_->CreateVertexBuffer(768, 0xA0, fvf, D3DMPOOL_VIDEOMEM, &vb), D3DM_OK);
    D3DMVERTEXBUFFER_DESC desc;
    ASSERT_EQ(vb->GetDesc(&desc), D3DM_OK);
    EXPECT_EQ(desc.FVF, fvf);
    EXPECT_EQ(desc.Size, 768u);
    EXPECT_EQ(desc.Usage, 0xA0u);
    vb->Release();
    // Cleared so that the null check after the refused calls shows that none of them stored a
    // pointer.
    vb = nullptr;
  }
  // This and the next call each change one argument from a combination accepted above or otherwise
  // valid, so the refusal can be traced to the size or the usage.
  EXPECT_EQ(device_->CreateVertexBuffer(0, 0, 0x240, D3DMPOOL_VIDEOMEM, &vb), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateVertexBuffer(32, 0x1, 0x240, D3DMPOOL_VIDEOMEM, &vb),
            D3DMERR_INVALIDCALL);
  // Size, usage and pool stay acceptable here, leaving the vertex format as the reason for each
  // refusal.
  for (DWORD badFvf : {0x1000u, 0x7u, 0x30u, 0x500u, 0x10100u + 0x20000u}) {
    EXPECT_EQ(device_->CreateVertexBuffer(32, 0, badFvf, D3DMPOOL_VIDEOMEM, &vb),
              D3DMERR_INVALIDCALL)
        << badFvf;
  }
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(device_->CreateIndexBuffer(12, 0, D3DMFMT_INDEX32, D3DMPOOL_VIDEOMEM, &ib),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateIndexBuffer(12, 0, D3DMFMT_INDEX16, static_cast<D3DMPOOL>(7), &ib),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(ib, nullptr);
}

}  // namespace
