// The stand-in Quibrel program: a window that shows its name and version.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"Quibrel " QUIBREL_STAND_IN_VERSION L"\n\nThe stand-in product is installed.",
              L"Quibrel", MB_OK | MB_ICONINFORMATION);
  return 0;
}
