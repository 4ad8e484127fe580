/*
 * Both overloads have empty bodies, so traced values go nowhere.
 */
#include "render/debug_trace.h"

void DebugTrace(const char*, ...) {}
void DebugTrace(const wchar_t*, ...) {}
