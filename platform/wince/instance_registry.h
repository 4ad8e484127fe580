// Top-level windows seen across the processes of this user on one emulated device (one
// host display), and the request that brings another process's window to the front.
//
// Each device has a private directory ($XDG_RUNTIME_DIR/gravelux-wince/<device>, else
// /tmp/gravelux-wince-<uid>/<device>, mode 0700, owned by the user). Each process with
// top-level windows keeps two files there: "<pid>.lock", locked with flock for the life
// of the process, and "<pid>.windows", its window list, replaced atomically. The kernel
// drops the lock when a process dies in any way, SIGKILL included, so a list whose lock
// can be taken is stale and is removed by whoever finds it. A lookup by class holds the
// class's own lock file ("class-<hex>.lock") until this process has published a window
// of the class, pumps its messages, or ends, so two starts at the same moment are served
// one after the other. Raise requests go as datagrams to the abstract socket
// "gravelux-wince-<uid>-<pid>"; the receiver checks the sender's credentials and
// ignores other users.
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
// A top-level window of another live process of this user on this device with the class
// (and title, when given), or null. Takes the class's lock first (see above).
HWND FindRemoteWindow(const wchar_t* className, const wchar_t* title);
// Asks process pid to bring its window id to the front, and says so on standard error.
// False when it cannot be told.
bool RequestRemoteRaise(uint32_t pid, uint32_t id);
// Handles raise requests that have arrived; lets go of the class locks (the process is
// past its start).
void PollRaiseRequests();
// Removes this process's files (normal exit).
void ShutdownRegistry();

}  // namespace wince
