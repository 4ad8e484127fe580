// SIGINT and SIGTERM ask the foreground window to close, like the host window's close
// button. A second signal before the first was handled ends the process the usual
// way, so a program that no longer pumps messages can still be stopped.
#pragma once

namespace wince {

void InstallCloseSignals();
// True once for every close request that arrived by signal.
bool TakeCloseSignal();

}  // namespace wince
