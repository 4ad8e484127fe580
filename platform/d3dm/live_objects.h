// A count of the software device's objects still alive (Direct3D Mobile objects,
// devices, textures, image surfaces, buffers), so tests can see that the last
// release really frees.
#pragma once

#include <cstdint>

uint32_t& LiveD3dmObjectCount();

// Counts the object that holds it for as long as it lives.
struct LiveD3dmObject {
  LiveD3dmObject() { ++LiveD3dmObjectCount(); }
  LiveD3dmObject(const LiveD3dmObject&) = delete;
  LiveD3dmObject& operator=(const LiveD3dmObject&) = delete;
  ~LiveD3dmObject() { --LiveD3dmObjectCount(); }
};
