// The diagnostic hook of the program. It takes a format and its arguments at the
// places worth tracing (texture loads, the frame-rate report) and writes nothing.
#pragma once

void DebugTrace(const char* format, ...);
void DebugTrace(const wchar_t* format, ...);
