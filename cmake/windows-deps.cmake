# The libraries of the Windows build. Debian ships MinGW builds of zlib only; the rest is either
# header-only (taken from Debian's own headers, copied so that no Linux header is on the include
# path), built here from its Debian source package (zstd, fetched by scripts/setup into .deps/),
# or replaced by the Windows API (WinHTTP for HTTP, BCrypt for digests and random bytes).
set(TW_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/deps/include)
file(COPY /usr/include/nlohmann DESTINATION ${TW_DEPS_INCLUDE})

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${TW_DEPS_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# cpp-httplib for the devhost and the tests' loopback servers, header-only from its Debian source
# (Debian's own header declares a Linux shared library); Winsock underneath.
set(TW_HTTPLIB_SOURCE ${PROJECT_SOURCE_DIR}/.deps/cpp-httplib CACHE PATH "cpp-httplib's source tree (Debian source package)")
if(NOT EXISTS ${TW_HTTPLIB_SOURCE}/httplib.h)
  message(FATAL_ERROR "cpp-httplib's source is missing at ${TW_HTTPLIB_SOURCE}: run scripts/setup (it fetches Debian's source package)")
endif()
add_library(tw_httplib INTERFACE)
target_include_directories(tw_httplib SYSTEM INTERFACE ${TW_HTTPLIB_SOURCE})
target_link_libraries(tw_httplib INTERFACE ws2_32)
add_library(PkgConfig::HTTPLIB ALIAS tw_httplib)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(TW_ZSTD_SOURCE ${PROJECT_SOURCE_DIR}/.deps/zstd CACHE PATH "zstd's source tree (Debian source package)")
if(NOT EXISTS ${TW_ZSTD_SOURCE}/lib/zstd.h)
  message(FATAL_ERROR "zstd's source is missing at ${TW_ZSTD_SOURCE}: run scripts/setup (it fetches Debian's source package)")
endif()
file(GLOB TW_ZSTD_SOURCES ${TW_ZSTD_SOURCE}/lib/common/*.c ${TW_ZSTD_SOURCE}/lib/compress/*.c
                          ${TW_ZSTD_SOURCE}/lib/decompress/*.c)
add_library(tw_zstd STATIC ${TW_ZSTD_SOURCES})
target_include_directories(tw_zstd SYSTEM PUBLIC ${TW_ZSTD_SOURCE}/lib)
# The x86-64 decoder loop is written for the System V calling convention; C is used instead.
target_compile_definitions(tw_zstd PRIVATE ZSTD_DISABLE_ASM)
target_compile_options(tw_zstd PRIVATE -w -O2)
set(TW_ZSTD tw_zstd)

# libsodium (update signatures, and the digests and random bytes of this build): its portable C
# code with the version header of its Windows project files; the random source is RtlGenRandom.
set(TW_SODIUM_SOURCE ${PROJECT_SOURCE_DIR}/.deps/libsodium CACHE PATH "libsodium's source tree (Debian source package)")
if(NOT EXISTS ${TW_SODIUM_SOURCE}/builds/msvc/version.h)
  message(FATAL_ERROR "libsodium's source is missing at ${TW_SODIUM_SOURCE}: run scripts/setup (it fetches Debian's source package)")
endif()
file(GLOB_RECURSE TW_SODIUM_SOURCES ${TW_SODIUM_SOURCE}/src/libsodium/*.c)
set(TW_SODIUM_INCLUDE ${CMAKE_BINARY_DIR}/deps/sodium-include)
file(COPY ${TW_SODIUM_SOURCE}/src/libsodium/include/ DESTINATION ${TW_SODIUM_INCLUDE})
file(COPY ${TW_SODIUM_SOURCE}/builds/msvc/version.h DESTINATION ${TW_SODIUM_INCLUDE}/sodium)
add_library(tw_sodium STATIC ${TW_SODIUM_SOURCES})
target_include_directories(tw_sodium SYSTEM PUBLIC ${TW_SODIUM_INCLUDE} PRIVATE ${TW_SODIUM_INCLUDE}/sodium)
target_compile_definitions(tw_sodium PUBLIC SODIUM_STATIC PRIVATE SODIUM_EXPORT= NATIVE_LITTLE_ENDIAN)
target_compile_options(tw_sodium PRIVATE -w -O2)
target_link_libraries(tw_sodium PUBLIC advapi32)
add_library(PkgConfig::SODIUM ALIAS tw_sodium)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# GoogleTest from Debian's source (package googletest), built for Windows here.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
include(GoogleTest)
enable_testing()

# Windows 10 APIs (known folders, WinHTTP options); no min/max macros over std::min.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
