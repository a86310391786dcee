// Stands in for the game under Proton: started on a drive of its own, it opens the file
// "probe.txt" inside each folder named on its command line, as the game opens its addons there,
// and prints what it read. Exit status 0 only when every folder was opened.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::wprintf(L"cwd %ls\n", cwd);
  if (towupper(cwd[0]) != L'S' || cwd[1] != L':') {
    std::wprintf(L"not started on S:\n");
    return 2;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::wstring file = std::wstring(argv[i]) + L"\\probe.txt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      std::wprintf(L"cannot open %ls (error %lu)\n", file.c_str(), GetLastError());
      ++failed;
      continue;
    }
    char buf[256] = {};
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf - 1, &got, nullptr);
    CloseHandle(h);
    std::printf("read %s\n", buf);
  }
  return failed == 0 ? 0 : 1;
}
