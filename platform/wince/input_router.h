// Device input (stylus, buttons, wheel, keys) and its routing to windows.
#pragma once

#include "app/wince.h"
#include "platform/wince/shell_state.h"

namespace wince {

// Queues device input; it becomes a message when the queue reaches it.
void QueueInput(const RawInput& input);
// Turns the first queued input into a message for a window of this thread, if it
// passes the filter. Input that reaches no window is dropped. Returns false when no
// input message is ready.
bool TakeInputMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove);
// Posts WM_CLOSE to the foreground top-level window (or the frontmost one).
void PostCloseToForeground();

}  // namespace wince
