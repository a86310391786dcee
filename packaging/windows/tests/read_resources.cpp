// Prints what Windows reads from a program's resources, as Explorer's Details tab does: the
// version strings (GetFileVersionInfoW / VerQueryValueW, the translation the file names), the
// fixed file version, the number of icon groups and the manifest. One "key=value" line each;
// the manifest follows a "manifest:" line. Exits 1 when the file has no version resource.
// Usage: read_resources <program.exe>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text, int length = -1) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  if (length == -1 && !out.empty()) out.pop_back();  // the terminating NUL
  return out;
}

BOOL CALLBACK count_icon_group(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_resources <program.exe>\n");
    return 2;
  }
  const wchar_t* file = argv[1];
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) {
    std::fprintf(stderr, "no version resource (error %lu)\n", ::GetLastError());
    return 1;
  }
  std::vector<unsigned char> info(size);
  if (!::GetFileVersionInfoW(file, 0, size, info.data())) {
    std::fprintf(stderr, "GetFileVersionInfoW failed (error %lu)\n", ::GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) && fixed) {
    std::printf("FixedFileVersion=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                unsigned{LOWORD(fixed->dwFileVersionLS)});
  }
  struct Translation {
    WORD language;
    WORD codepage;
  }* translations = nullptr;
  UINT translations_size = 0;
  if (!::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &translations_size) ||
      translations_size < sizeof(Translation)) {
    std::fprintf(stderr, "the version resource names no translation\n");
    return 1;
  }
  wchar_t block[64];
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codepage);
  for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"CompanyName",
                             L"OriginalFilename"}) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(block) + key;
    if (::VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value) {
      std::printf("%s=%s\n", utf8(key).c_str(), utf8(value).c_str());
    }
  }

  HMODULE module = ::LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::fprintf(stderr, "LoadLibraryExW failed (error %lu)\n", ::GetLastError());
    return 1;
  }
  int icon_groups = 0;
  ::EnumResourceNamesW(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, count_icon_group,
                       reinterpret_cast<LONG_PTR>(&icon_groups));
  std::printf("IconGroups=%d\n", icon_groups);
  if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
    const DWORD length = ::SizeofResource(module, found);
    if (HGLOBAL loaded = ::LoadResource(module, found)) {
      std::printf("manifest:\n%.*s\n", static_cast<int>(length), static_cast<const char*>(::LockResource(loaded)));
    }
  }
  ::FreeLibrary(module);
  return 0;
}
