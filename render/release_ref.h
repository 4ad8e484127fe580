// The release pattern of the program: a reference is released only when set, then
// cleared, so every release operation may run twice.
#pragma once

template <typename T>
void ReleaseRef(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}
