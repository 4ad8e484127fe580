// No exception leaves a call of the platform: the shell allocates with the standard
// library, and a call that runs out of memory fails the way the device's call fails
// (its failure value, last error ERROR_NOT_ENOUGH_MEMORY). The program then takes its
// own failure path, at start-up a message and exit code 1.
#pragma once

#include <new>
#include <utility>

#include "app/wince.h"

namespace wince {

template <typename Result, typename Call>
Result FailOnOutOfMemory(Result failure, Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failure;
  }
}

}  // namespace wince
