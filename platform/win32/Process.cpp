// Threads, the last error, modules, processes, the version and the current directory.
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PathMap.h"
#include "winbase.h"

extern char** environ;

namespace {
// One value per thread. Successful calls here do not reset it, so it means something only right
// after a failure.
thread_local DWORD t_lastError = 0;

// A process handle is the address of one of these; the set tells real handles from others.
struct ProcessHandle {
  pid_t pid;
  // Set once waitpid has given its answer. The system may then reuse the pid, so it must not be
  // waited for again.
  bool ended = false;
  int status = 0;
};
std::mutex g_handleMutex;
std::set<ProcessHandle*> g_processes;

// Call with g_handleMutex held. The handle is compared as an address and not read through, so a
// closed or foreign handle simply gives null.
ProcessHandle* FindProcess(HANDLE handle)
{
  auto* process = static_cast<ProcessHandle*>(handle);
  return g_processes.count(process) ? process : nullptr;
}
} // namespace

DWORD WINAPI GetLastError() { return t_lastError; }
void WINAPI SetLastError(DWORD error) { t_lastError = error; }
DWORD WINAPI GetCurrentThreadId() { return DWORD(syscall(SYS_gettid)); }
DWORD WINAPI GetCurrentProcessId() { return DWORD(getpid()); }

HMODULE WINAPI LoadLibraryA(LPCSTR name)
{
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // With RTLD_NOW a library with unresolved symbols fails here and not at some later call. The
  // name is passed on as it is, without MapWindowsPath.
  void* module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!module)
    SetLastError(ERROR_MOD_NOT_FOUND);
  return static_cast<HMODULE>(module);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name)
{
  // Windows allows a small number in place of the name pointer; values below 0x10000 are such
  // ordinals and must not be read as text.
  if (!module || !name || reinterpret_cast<uintptr_t>(name) < 0x10000) { // no ordinals here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (!symbol)
    SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return dlclose(module) == 0;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name)
{
  if (!name)
    return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD));
  // RTLD_NOLOAD finds the module only if it is already in the process and loads nothing.
  void* module = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(module); // a module handle does not count as a reference
  return static_cast<HMODULE>(module);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size)
{
  if (!path || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  char buffer[4096];
  ssize_t length = -1;
  // The program's own path comes from the kernel. readlink adds no terminating zero, so one byte
  // is kept free for it.
  if (!module || module == GetModuleHandleA(nullptr)) {
    length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  } else {
    Dl_info info;
    // Any address inside the module leads dladdr to its file name; _init serves as that address.
    void* symbol = dlsym(module, "_init");
    if (symbol && dladdr(symbol, &info) && info.dli_fname) {
      length = ssize_t(std::strlen(info.dli_fname));
      std::memcpy(buffer, info.dli_fname, size_t(std::min<ssize_t>(length, sizeof buffer - 1)));
    }
  }
  if (length < 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  buffer[length] = '\0';
  // A path that does not fit is cut but still terminated. With size 10 and a path of 14
  // characters, 9 are copied and 10 is returned, which tells the caller it was cut.
  DWORD copied = std::min<DWORD>(DWORD(length), size - 1);
  std::memcpy(path, buffer, copied);
  path[copied] = '\0';
  if (DWORD(length) >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return copied;
}

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID,
                           LPCSTR currentDirectory, LPSTARTUPINFOA,
                           LPPROCESS_INFORMATION information)
{
  std::vector<std::string> arguments = SplitWindowsCommandLine(commandLine);
  // The application name wins over the command line and is mapped; a program taken from the
  // command line is used as written.
  std::string program = application ? MapWindowsPath(application)
                                     : (arguments.empty() ? std::string() : arguments[0]);
  if (program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (arguments.empty())
    arguments.push_back(program);
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must not change until the spawn is
  // over.
  for (std::string& arg : arguments)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string directory = currentDirectory ? MapWindowsPath(currentDirectory) : std::string();
  // Applies to the child alone; this process stays in its directory.
  if (!directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (creationFlags & CREATE_NEW_PROCESS_GROUP) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered after the child's own pid, so signals sent to this
    // process's group do not reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  // A program name without a slash is searched for in PATH.
  int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    SetLastError(error == ENOENT ? ERROR_FILE_NOT_FOUND
                                 : error == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Made only after a successful spawn. The object belongs to g_processes until CloseHandle
  // deletes it.
  auto* process = new ProcessHandle{pid};
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    g_processes.insert(process);
  }
  if (information) {
    information->hProcess = process;
    // There is no thread handle to give out, and CloseHandle refuses this null as invalid.
    information->hThread = nullptr;
    information->dwProcessId = DWORD(pid);
    information->dwThreadId = DWORD(pid);
  }
  return TRUE;
}

DWORD WINAPI WaitForInputIdle(HANDLE, DWORD)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return WAIT_FAILED;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
  // The pid is copied so that the lock is not held during the wait, which may last long and would
  // block the other handle functions.
  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    ProcessHandle* process = FindProcess(handle);
    if (!process) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (process->ended)
      return WAIT_OBJECT_0;
    pid = process->pid;
  }
  // Checks every 5 ms, the first time at once, so a timeout of 0 just polls. A timeout of 12 gives
  // checks at about 0, 5, 10 and 15 ms before WAIT_TIMEOUT.
  for (DWORD waited = 0;; waited += 5) {
    int status = 0;
    pid_t result = waitpid(pid, &status, WNOHANG);
    // A failing waitpid means there is no such child left to wait for, and this counts as ended
    // too.
    if (result == pid || result < 0) {
      std::lock_guard<std::mutex> lock(g_handleMutex);
      // Looked up again, because another thread may have closed the handle while the lock was
      // free.
      if (ProcessHandle* process = FindProcess(handle)) {
        process->ended = true;
        process->status = status;
      }
      return WAIT_OBJECT_0;
    }
    if (milliseconds != INFINITE && waited >= milliseconds)
      return WAIT_TIMEOUT;
    usleep(5000);
  }
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
  std::lock_guard<std::mutex> lock(g_handleMutex);
  ProcessHandle* process = FindProcess(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Closing does not stop a running process. One already marked as ended was reaped earlier, and
  // its pid may belong to another process by now.
  if (!process->ended)
    waitpid(process->pid, nullptr, WNOHANG); // reaped now if it has ended
  g_processes.erase(process);
  delete process;
  return TRUE;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info)
{
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Fixed numbers, those of Windows XP, whatever the real system is.
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path)
{
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string mapped = MapWindowsPath(path);
  if (mapped.empty())
    mapped = ".";
  // Changes the directory of the whole process, and with it the place that later relative and
  // drive-rooted names refer to. A bare drive root maps to "." and so changes nothing.
  if (chdir(mapped.c_str()) != 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
  char path[4096];
  if (!getcwd(path, sizeof path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  DWORD length = DWORD(std::strlen(path));
  // size must also cover the terminating zero: a path of 10 characters needs 11, which is returned
  // when size is 10 or less. On success the result is 10, without the zero.
  if (!buffer || size <= length)
    return length + 1; // the size needed, with the terminating zero
  std::memcpy(buffer, path, length + 1);
  return length;
}

void WINAPI OutputDebugStringA(LPCSTR text)
{
  if (text)
    std::fputs(text, stderr);
}
