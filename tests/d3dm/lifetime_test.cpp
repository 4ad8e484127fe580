// Reference counting across the object, the device and its resources.
#include <cstring>

#include "tests/d3dm/device_fixture.h"

namespace {

using Lifetime = DeviceTest;

TEST_F(Lifetime, DeviceHoldsItsObjectAndResourcesHoldTheDevice) {
  // The device holds one reference on the object: AddRef then Release shows it.
  EXPECT_EQ(d3d_->AddRef(), 3u);
  EXPECT_EQ(d3d_->Release(), 2u);
  IDirect3DMobileVertexBuffer* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(96, 0, D3DMFVF_XYZ_FLOAT, D3DMPOOL_VIDEOMEM, &vb), D3DM_OK);
  EXPECT_EQ(device_->AddRef(), 3u);  // the fixture's, the buffer's, this one
  EXPECT_EQ(device_->Release(), 2u);

  // The program's order of release: resources last is fine too, since each keeps
  // the device (and so the object) alive until it goes.
  IDirect3DMobileDevice* device = device_;
  device_ = nullptr;
  d3d_->Release();
  d3d_ = nullptr;
  EXPECT_EQ(device->Release(), 1u);
  IDirect3DMobileDevice* owner = nullptr;
  ASSERT_EQ(vb->GetDevice(&owner), D3DM_OK);
  EXPECT_EQ(owner, device);
  EXPECT_EQ(owner->Release(), 1u);
  EXPECT_EQ(vb->Release(), 0u);  // frees the buffer, the device and the object
}

TEST_F(Lifetime, LevelSurfaceKeepsTextureMemoryAlive) {
  IDirect3DMobileTexture* texture = MakeTexture(8, 8, 0, D3DMUSAGE_LOCKABLE, D3DMFMT_A8R8G8B8);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetLevelCount(), 4u);
  IDirect3DMobileSurface* level1 = Level(texture, 1);
  IDirect3DMobileSurface* again = Level(texture, 1);
  EXPECT_EQ(level1, again);  // the same surface, one more reference per call
  again->Release();

  EXPECT_EQ(texture->Release(), 1u);  // the level's reference remains
  D3DMLOCKED_RECT locked;
  ASSERT_EQ(level1->LockRect(&locked, nullptr, 0), D3DM_OK);
  std::memset(locked.pBits, 0x5A, size_t(locked.Pitch) * 4);  // use-after-free would trip ASan
  EXPECT_EQ(level1->UnlockRect(), D3DM_OK);
  D3DMSURFACE_DESC desc;
  ASSERT_EQ(level1->GetDesc(&desc), D3DM_OK);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(level1->Release(), 0u);
}

TEST_F(Lifetime, ReleasingABoundResourceUnbindsIt) {
  IDirect3DMobileTexture* texture = MakeTexture(4, 4, 1, 0, D3DMFMT_R5G6B5);
  IDirect3DMobileVertexBuffer* vb = nullptr;
  IDirect3DMobileIndexBuffer* ib = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0x240, D3DMPOOL_VIDEOMEM, &vb), D3DM_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DMFMT_INDEX16, D3DMPOOL_VIDEOMEM, &ib), D3DM_OK);
  ASSERT_EQ(device_->SetTexture(1, texture), D3DM_OK);
  ASSERT_EQ(device_->SetStreamSource(0, vb, 32), D3DM_OK);
  ASSERT_EQ(device_->SetIndices(ib), D3DM_OK);
  const DeviceState* state = D3dmGetDeviceState(device_);
  ASSERT_NE(state->textures[1], nullptr);
  ASSERT_NE(state->vertices, nullptr);
  ASSERT_NE(state->indices, nullptr);

  // Binding takes no reference: the last release frees, and the state forgets it.
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
  EXPECT_EQ(state->textures[1], nullptr);
  EXPECT_EQ(state->vertices, nullptr);
  EXPECT_EQ(state->indices, nullptr);
}

TEST_F(Lifetime, GetDirect3DAndImageSurfacesCountReferences) {
  IDirect3DMobile* object = nullptr;
  ASSERT_EQ(device_->GetDirect3D(&object), D3DM_OK);
  EXPECT_EQ(object, d3d_);
  EXPECT_EQ(object->Release(), 2u);
  IDirect3DMobileSurface* image = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(5, 3, D3DMFMT_R8G8B8, &image), D3DM_OK);
  EXPECT_EQ(image->AddRef(), 2u);
  EXPECT_EQ(image->Release(), 1u);
  EXPECT_EQ(image->Release(), 0u);
}

TEST(Direct3DMobileCreate, OnlyTheKnownVersion) {
  EXPECT_EQ(Direct3DMobileCreate(D3DM_SDK_VERSION + 1), nullptr);
  IDirect3DMobile* d3d = Direct3DMobileCreate(D3DM_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
