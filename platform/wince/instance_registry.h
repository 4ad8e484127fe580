// Top-level windows seen across the processes of this user, and the request that
// brings another process's window to the front.
//
// Each process that has top-level windows keeps two files in a private per-user
// directory ($XDG_RUNTIME_DIR/gravelux-wince, else /tmp/gravelux-wince-<uid>, mode
// 0700, owned by the user): "<pid>.lock", locked with flock for the life of the
// process, and "<pid>.windows", its window list, replaced atomically. The kernel drops
// the lock when a process dies in any way, SIGKILL included, so a list whose lock can
// be taken is stale and is removed by whoever finds it. Raise requests go as datagrams
// to the abstract socket "gravelux-wince-<uid>-<pid>"; the receiver checks the
// sender's credentials and ignores other users.
#pragma once

#include <cstdint>
#include <string>

#include "app/wince.h"

namespace wince {

// Whether this process takes part at all. Programs started through the shell's main()
// do; other processes (test binaries) keep to themselves unless they ask, so that
// tests running side by side, or next to a running demo, never see each other.
void SetSharingAcrossProcesses(bool share);
bool SharingAcrossProcesses();

// Writes this process's list of top-level windows (call after every change).
void PublishWindows();
// A top-level window of another live process of this user with the class (and title,
// when given), or null.
HWND FindRemoteWindow(const wchar_t* className, const wchar_t* title);
// Asks process pid to bring its window id to the front. False when it cannot be told.
bool RequestRemoteRaise(uint32_t pid, uint32_t id);
// Handles raise requests that have arrived.
void PollRaiseRequests();
// Removes this process's files (normal exit).
void ShutdownRegistry();

}  // namespace wince
