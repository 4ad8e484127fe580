/*
 * Turns SIGINT and SIGTERM into a flag for the program to poll; another signal before the flag is
 * taken ends the process.
 */
#include "platform/wince_sdl/close_signals.h"

#include <csignal>

namespace wince {
namespace {

volatile sig_atomic_t g_closeRequested = 0;

void OnCloseSignal(int signal) {
  if (g_closeRequested) {
    std::signal(signal, SIG_DFL);
    // Blocked while its own handler runs, so the default action strikes once this returns.
    std::raise(signal);
    return;
  }
  g_closeRequested = 1;
}

}  // namespace

void InstallCloseSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TakeCloseSignal() {
  if (!g_closeRequested) return false;
  // Re-arms the handler: the next signal is again a request, not a kill.
  g_closeRequested = 0;
  return true;
}

}  // namespace wince
