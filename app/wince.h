// The Windows CE and Windows Mobile shell services as the program uses them: types,
// constants, records and calls. On the device these come from the system; here they
// are implemented by the shell stand-in under platform/wince/. The program includes
// this header and never anything of the stand-in.
//
// The result codes S_OK, E_FAIL, E_OUTOFMEMORY and E_NOTIMPL are not defined here;
// the texture library defines the ones it uses.
#pragma once

#include <cstddef>
#include <cstdint>

// Calling-convention markers of the platform; they mean nothing on this target.
#define WINAPI
#define CALLBACK
#define APIENTRY

// ---------------------------------------------------------------------------
// Scalar types

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t HRESULT;
typedef uint16_t ATOM;
typedef uint32_t COLORREF;
typedef wchar_t WCHAR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A 64-bit count, as the performance counter delivers it.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  int64_t QuadPart;
};

// ---------------------------------------------------------------------------
// Handles. Each kind is a distinct opaque pointer type; the values are tokens of
// the shell and must not be dereferenced. Window handles are always multiples of
// 4, so a caller may mark one in its lowest bit (SetForegroundWindow accepts that).

struct WindowHandleTag;
struct InstanceHandleTag;
struct MenuHandleTag;
struct IconHandleTag;
struct CursorHandleTag;
struct GdiObjectTag;
struct DeviceContextTag;

typedef WindowHandleTag* HWND;
typedef InstanceHandleTag* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef MenuHandleTag* HMENU;
typedef IconHandleTag* HICON;
typedef CursorHandleTag* HCURSOR;
typedef GdiObjectTag* HGDIOBJ;
typedef GdiObjectTag* HBRUSH;
typedef DeviceContextTag* HDC;
typedef void* HANDLE;

// The "no handle" value of the file services.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// ---------------------------------------------------------------------------
// Records

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // milliseconds since the shell started
  POINT pt;    // pointer position in screen coordinates when the message was made
};

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// What WM_CREATE carries in lParam.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// The soft-key menu bar request. On the 32-bit device this record is 36 bytes; with
// 64-bit handles it is larger. SHCreateMenuBar accepts cbSize = 36 or
// sizeof(SHMENUBARINFO).
struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;     // the id of the menu-bar record among the raw data resources
  HINSTANCE hInstRes;  // the module whose resources hold the record, its menu and strings
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;  // out: the menu-bar window
  COLORREF clrBk;
};

// The activation bookkeeping the shell keeps for a window. 12 bytes on the device;
// SHHandleWMActivate and SHHandleWMSettingChange accept cbSize = 12 or
// sizeof(SHACTIVATEINFO).
struct SHACTIVATEINFO {
  DWORD cbSize;
  HWND hwndLastFocus;
  UINT fSipUp : 1;
  UINT fSipOnDeactivation : 1;
  UINT fActive : 1;
  UINT fReserved : 29;
};

constexpr DWORD SHMENUBARINFO_DEVICE_SIZE = 36;
constexpr DWORD SHACTIVATEINFO_DEVICE_SIZE = 12;

// ---------------------------------------------------------------------------
// Word helpers

constexpr WORD LOWORD(uintptr_t v) {
  return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
  return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}
// Client coordinates of a pointer message: signed 16-bit values in lParam.
constexpr int GET_X_LPARAM(LPARAM lp) {
  return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
  return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp)));
}
// Wheel movement: signed, 120 per notch, in the high word of wParam.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) {
  return static_cast<int16_t>(HIWORD(wp));
}

// ---------------------------------------------------------------------------
// Window messages

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE: the low word of wParam.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// Pointer messages: button and modifier state in wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// WM_SIZE: wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;

// ---------------------------------------------------------------------------
// Virtual-key codes (the low 8 bits of wParam of WM_KEYDOWN and WM_KEYUP). Letters and
// digits are their upper-case ASCII codes.

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F3 = 0x72;
constexpr UINT VK_F4 = 0x73;

// ---------------------------------------------------------------------------
// Window classes, styles, creation and showing

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr UINT MB_OK = 0;
constexpr int IDOK = 1;

// ---------------------------------------------------------------------------
// Soft-key menu bar record values (the little-endian menu-bar record: menu id, button
// count, then per button 12 bytes: image, command, state, style, string id, 0, pop-up).

constexpr int16_t I_IMAGENONE = -2;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;

// SHHandleWMActivate flags.
constexpr DWORD SHA_INPUTDIALOG = 0x00000001;

// ---------------------------------------------------------------------------
// File access

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// GetLastError values the shell sets.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;

// ---------------------------------------------------------------------------
// Resources. A module declares its resources as plain constant data and publishes
// them in one ModuleResources record named g_moduleResources (see the end of this
// header); the shell finds menus, raw data records, strings and icons there by id.

// One item of a pop-up menu. A separator has text null and command 0.
struct MenuItemResource {
  const wchar_t* text;
  uint16_t command;
};

struct PopupMenuResource {
  const wchar_t* text;  // the pop-up's own name
  const MenuItemResource* items;
  uint32_t itemCount;
};

// A menu: its pop-ups, addressed by index from the menu-bar record.
struct MenuResource {
  uint16_t id;
  const PopupMenuResource* popups;
  uint32_t popupCount;
};

// Raw bytes by id (the menu-bar record lives here, as its little-endian bytes).
struct RawDataResource {
  uint16_t id;
  const uint8_t* bytes;
  uint32_t size;
};

struct StringResource {
  uint16_t id;
  const wchar_t* text;
};

// One image of an icon: 24 bits per pixel, rows top to bottom, each pixel the bytes
// blue, green, red, rows packed without padding (width * 3 bytes each).
struct IconImageResource {
  uint32_t width;
  uint32_t height;
  const uint8_t* bgrPixels;
};

struct IconGroupResource {
  const wchar_t* name;
  const IconImageResource* images;
  uint32_t imageCount;
};

struct ModuleResources {
  const MenuResource* menus;
  uint32_t menuCount;
  const RawDataResource* rawData;
  uint32_t rawDataCount;
  const StringResource* strings;
  uint32_t stringCount;
  const IconGroupResource* icons;
  uint32_t iconCount;
};

// ---------------------------------------------------------------------------
// Services

// Window classes and windows.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HGDIOBJ GetStockObject(int object);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int showCommand);
BOOL UpdateWindow(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

// Messages.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Painting.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// The soft-key menu bar and the shell's activation handling. SHCreateMenuBar reads
// the menu-bar record nToolBarId of hInstRes, the menu it names and the soft-key
// strings; it returns TRUE and the menu-bar window in hwndMB, or FALSE and creates
// nothing when a resource is missing or malformed.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// On activation: marks the record active and brings the window's menu bars to the
// front, shown. On deactivation: marks it inactive, remembers the focus window in
// hwndLastFocus and closes any open soft-key pop-up of the window. TRUE when handled.
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
// This device has no input panel, so the work area never changes: the call checks its
// arguments, keeps the window where it is and returns TRUE.
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// Modules, strings and message boxes.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount);
int MessageBoxW(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type);

// Errors, time.
DWORD GetLastError();
void SetLastError(DWORD error);
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);

// Read-only file mapping. Paths may use backslashes or slashes.
HANDLE CreateFileForMappingW(LPCWSTR path, DWORD access, DWORD shareMode, LPVOID security,
                             DWORD creation, DWORD flags, HANDLE templateFile);
HANDLE CreateFileMappingW(HANDLE file, LPVOID security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(LPCVOID view);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------
// The program side of the process. The shell's main() starts the emulated device,
// gives the program's module instance the resources below, runs WinMain and returns
// its result as the process exit code.

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// Defined by the program (app/resources/): every resource of the module.
extern const ModuleResources g_moduleResources;
