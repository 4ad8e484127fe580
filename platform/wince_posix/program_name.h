// The name the shell's messages start with: the running program's file name.
#pragma once

#include <errno.h>

namespace wince {

inline const char* ProgramName() {
  return program_invocation_short_name;
}

}  // namespace wince
