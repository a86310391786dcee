# The Windows build of the application and the devhost. Two pieces differ from Linux: HTTP goes
# through WinHTTP (platform/windows/app/), and the diagnostics ZIP is written with zlib directly
# (Debian has no MinGW libzip).
file(GLOB TW_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bridge/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/commands/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/windows/app/*.cpp)
list(REMOVE_ITEM TW_APP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app/http_client.cpp
                                ${CMAKE_CURRENT_SOURCE_DIR}/app/zip_writer.cpp)
add_library(tw_app STATIC ${TW_APP_SOURCES})
target_include_directories(tw_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/app/version.hpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/app/version.hpp @ONLY)
target_include_directories(tw_app PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(tw_app PUBLIC tw_core tw_platform nlohmann_json::nlohmann_json Threads::Threads
                      PRIVATE ZLIB::ZLIB winhttp)

# The page, embedded when the Linux build has made it (ui/build); otherwise the devhost says that
# this build carries no page.
function(tw_embed_assets target folder)
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${folder}/*)
  add_custom_command(OUTPUT ${table}
    COMMAND ${CMAKE_COMMAND} -DDIR=${folder} -DOUT=${table} -DPREFIX=${target} -DCOFF=ON
            -P ${CMAKE_CURRENT_SOURCE_DIR}/shell/embed_assets.cmake
    DEPENDS ${inputs} ${CMAKE_CURRENT_SOURCE_DIR}/shell/embed_assets.cmake
    COMMENT "Embedding the files of ${folder}" VERBATIM)
  set_source_files_properties(${table} PROPERTIES OBJECT_DEPENDS "${inputs}")
  add_library(${target} STATIC ${CMAKE_CURRENT_SOURCE_DIR}/shell/assets.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/shell/page_security.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/shell/page_digest_core.cpp ${table})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC tw_core)
endfunction()
tw_embed_assets(tw_assets ${PROJECT_SOURCE_DIR}/ui/build)

# The loopback server that carries the page over HTTP, shared by the devhost and the window.
file(GLOB TW_LOOPBACK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/loopback/*.cpp)
add_library(tw_loopback STATIC ${TW_LOOPBACK_SOURCES})
target_link_libraries(tw_loopback PUBLIC tw_app tw_platform_native PkgConfig::HTTPLIB)

file(GLOB TW_DEVHOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/devhost/*.cpp)
add_executable(twlauncher-devhost ${TW_DEVHOST_SOURCES})
target_link_libraries(twlauncher-devhost PRIVATE tw_loopback tw_app tw_assets tw_platform_native PkgConfig::HTTPLIB)

# The launcher: its page in an application window of the system's browser (no console window).
file(GLOB TW_BROWSER_WINDOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/browser_window/*.cpp)
add_executable(twlauncher WIN32 ${TW_BROWSER_WINDOW_SOURCES})
target_link_libraries(twlauncher PRIVATE tw_loopback tw_app tw_assets tw_platform_native)

# Tests under Wine: the HTTP client on WinHTTP and the page's digests on the core library, with
# the same test files as Linux; and the devhost answering over HTTP with Steam in the registry.
add_executable(tw_app_windows_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/http_client_test.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/tests/page_security_test.cpp)
target_link_libraries(tw_app_windows_tests PRIVATE tw_app tw_assets tw_platform_native tw_test_support PkgConfig::HTTPLIB GTest::gtest_main)
add_test(NAME AppUnderWine COMMAND tw_app_windows_tests)
add_test(NAME WindowsDevhost.AnswersUnderWineWithSteamFromTheRegistry
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-devhost-test $<TARGET_FILE:twlauncher-devhost>)
set_tests_properties(WindowsDevhost.AnswersUnderWineWithSteamFromTheRegistry PROPERTIES TIMEOUT 180)
# Under Xvfb: Wine makes windows (the one that receives close requests) only with a display.
add_test(NAME WindowsBrowserWindow.ServesItsPageOnlyToItsOwnWindow
         COMMAND xvfb-run -a bash ${CMAKE_CURRENT_SOURCE_DIR}/browser_window/tests/browser-window-test $<TARGET_FILE:twlauncher> ${PROJECT_VERSION})
set_tests_properties(WindowsBrowserWindow.ServesItsPageOnlyToItsOwnWindow PROPERTIES TIMEOUT 240)
