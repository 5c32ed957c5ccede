// Kernel services of the Win32 stand-in: time and sleeping, the last error, threads,
// modules, processes, the command line and the system version.
#pragma once

#include "windef.h"

// ---- Time -----------------------------------------------------------------------------------
// The performance counter is the monotonic clock in nanoseconds.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds of the monotonic clock, wrapping at 2^32 like the original.
DWORD WINAPI GetTickCount();
void WINAPI Sleep(DWORD milliseconds);

// ---- Errors and threads -----------------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_MORE_DATA 234L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_DEVICE_NOT_CONNECTED 1167L

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetCurrentProcessId();

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF
BOOL WINAPI CloseHandle(HANDLE handle);

// ---- Modules ----------------------------------------------------------------------------------
// Shared objects through the dynamic loader. The system libraries of the original ("MPR.DLL",
// "PASSWORD.CPL") do not exist here, so loading them fails with ERROR_MOD_NOT_FOUND.
typedef INT_PTR(WINAPI* FARPROC)();
HMODULE WINAPI LoadLibraryA(LPCSTR name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);
// A null name gives the program's own module handle.
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);

// ---- Resources --------------------------------------------------------------------------------
// Resources named by string or by number (MAKEINTRESOURCE), of a type named the same ways.
// The program carries no resources unless it registers them (ResourceTable.h); a lookup
// that finds none fails with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
#define RT_BITMAP ((LPCSTR)(ULONG_PTR)2)
#define RT_DIALOG ((LPCSTR)(ULONG_PTR)5)
#define RT_RCDATA ((LPCSTR)(ULONG_PTR)10)
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);

// ---- Processes ----------------------------------------------------------------------------------
#define DEBUG_PROCESS 0x00000001
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define STARTF_USESHOWWINDOW 0x00000001

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Starts a program found on PATH; the command line is split by the Windows rules (blanks
// separate, double quotes group, backslashes escape quotes). The programs the original
// starts ("Scrprev") are not there, so the call fails with ERROR_FILE_NOT_FOUND.
BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);
// A Linux program gives no sign of waiting for input: the wait always fails (WAIT_FAILED),
// which callers treat as "no window to find".
DWORD WINAPI WaitForInputIdle(HANDLE process, DWORD milliseconds);
// Process handles only: signalled when the process has ended.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// ---- Command line, directories, version -----------------------------------------------------
// The process's own arguments (/proc/self/cmdline) joined as Windows writes a command line:
// each argument that is empty or holds a blank, a tab or a double quote is put in double
// quotes, with its quotes and the backslashes before them escaped.
LPSTR WINAPI GetCommandLineA();

// The name goes through the Windows path translation (PathMap.h): "\" separates, a drive root
// is the program's current directory. A trailing separator is allowed.
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
// An NT-family system (the system itself owns screen locking and passwords): version 5.1,
// platform VER_PLATFORM_WIN32_NT. Fails when dwOSVersionInfoSize is too small.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

void WINAPI OutputDebugStringA(LPCSTR text);

// ---- Names without the A suffix -------------------------------------------------------------------
#define STARTUPINFO STARTUPINFOA
#define LPSTARTUPINFO LPSTARTUPINFOA
#define OSVERSIONINFO OSVERSIONINFOA
#define LPOSVERSIONINFO LPOSVERSIONINFOA
#define FindResource FindResourceA
#define LoadLibrary LoadLibraryA
#define GetModuleHandle GetModuleHandleA
#define GetModuleFileName GetModuleFileNameA
#define CreateProcess CreateProcessA
#define GetCommandLine GetCommandLineA
#define SetCurrentDirectory SetCurrentDirectoryA
#define GetCurrentDirectory GetCurrentDirectoryA
#define GetVersionEx GetVersionExA
#define OutputDebugString OutputDebugStringA
