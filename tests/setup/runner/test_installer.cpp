// A test installer for the silent install job, compiled into variants:
//   TEST_EXIT_CODE   end with this code at once, recording nothing
//   TEST_SIGNAL      (POSIX) end by this signal at once
//   TEST_VERSION     the DisplayVersion to record: 0 none, 1 the setup's
//                    (TEST_SETUP_VERSION), 2 an older one, 3 the setup's in
//                    double quotes, 4 the setup's with a trailing blank
//   TEST_BINARY      0: no MainBinaryName, 1: a file, 2: a folder, 3: a name
//                    with nothing on disk, 4: a file, with an InstallLocation
//                    of the install folder followed by U+0000 and "x"
// It insists on being started as `"<path>" /S` (Windows) or with "/S" alone
// (POSIX), and ends with 3 otherwise. The install folder is
// "quibrel-test-install" in the temporary folder.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef TEST_BINARY
#define TEST_BINARY 1
#endif
#ifndef TEST_VERSION
#define TEST_VERSION 1
#endif

namespace {

constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quibrel";

#ifdef _WIN32

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }  // ASCII only

bool started_silently() {
  const std::wstring line = GetCommandLineW();
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return line == L"\"" + std::wstring(own) + L"\" /S";
}

std::string temp_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return std::string(buffer, buffer + n);  // ASCII in the test prefix
}

void set_value(const char* name, const std::string* text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, wide(kKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    std::exit(4);
  }
  const std::wstring wname = wide(name);
  if (text) {
    const std::wstring data = wide(*text);
    RegSetValueExW(key, wname.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, wname.c_str());
  }
  RegCloseKey(key);
}

void make_folder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
const char kSeparator = '\\';

#else

bool g_silent = false;
bool started_silently() { return g_silent; }

std::string temp_folder() {
  const char* configured = std::getenv("TMPDIR");
  std::string folder = configured && *configured ? configured : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

void make_folder(const std::string& path) { mkdir(path.c_str(), 0700); }

void make_folders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') make_folder(path.substr(0, i));
  }
}

void set_value(const char* name, const std::string* text) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder = config && *config ? std::string(config) : std::string(std::getenv("HOME")) + "/.config";
  folder += "/registry/HKEY_CURRENT_USER/";
  for (const char* c = kKey; *c; ++c) folder += *c == '\\' ? '/' : *c;
  make_folders(folder);
  const std::string file = folder + "/" + name + ".sz";
  if (!text) {
    unlink(file.c_str());
    return;
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) std::exit(4);
  for (char c : *text) {  // ASCII only: UTF-16LE
    std::fputc(c, out);
    std::fputc(0, out);
  }
  std::fputc(0, out);
  std::fputc(0, out);
  std::fclose(out);
}

const char kSeparator = '/';

#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  g_silent = argc == 2 && std::strcmp(argv[1], "/S") == 0;
#else
  static_cast<void>(argc);
  static_cast<void>(argv);
#endif
  if (!started_silently()) return 3;
#ifdef TEST_EXIT_CODE
#ifdef _WIN32
  ExitProcess(TEST_EXIT_CODE);
#else
  return TEST_EXIT_CODE;
#endif
#endif
#ifdef TEST_SIGNAL
  signal(TEST_SIGNAL, SIG_DFL);
  raise(TEST_SIGNAL);
#endif

  const std::string location = temp_folder() + "quibrel-test-install";
  make_folder(location);
#if TEST_BINARY == 3
  const std::string binary = "missing.exe";
#else
  const std::string binary = "app.exe";
#endif
#if TEST_BINARY == 1 || TEST_BINARY == 4
  if (std::FILE* f = std::fopen((location + kSeparator + binary).c_str(), "wb")) std::fclose(f);
#elif TEST_BINARY == 2
  make_folder(location + kSeparator + binary);
#endif

#if TEST_VERSION == 0
  set_value("DisplayVersion", nullptr);
#else
  const std::string setup = TEST_SETUP_VERSION;
  const std::string versions[] = {"", setup, "0.1.43", "\"" + setup + "\"", setup + " "};
  set_value("DisplayVersion", &versions[TEST_VERSION]);
#endif
#if TEST_BINARY == 4
  const std::string recorded_location = location + std::string("\0x", 2);
#else
  const std::string& recorded_location = location;
#endif
  set_value("InstallLocation", &recorded_location);
#if TEST_BINARY == 0
  set_value("MainBinaryName", nullptr);
#else
  set_value("MainBinaryName", &binary);
#endif
  return 0;
}
