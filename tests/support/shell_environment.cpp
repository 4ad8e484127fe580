// Closes the shell's host window once all tests have run, so the sanitizers see a
// process that let go of everything.
#include <gtest/gtest.h>

#include "platform/wince/shell_process.h"

namespace {

class ShellEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { wince::EndShellProcess(); }
};

const ::testing::Environment* const kShell =
    ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace
