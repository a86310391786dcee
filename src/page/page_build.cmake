# Builds the page in its folder. Run in script mode:
#   cmake -DUI_DIR=<ui folder> -DNPM=<npm> -DSTAMP=<file to touch> -P page_build.cmake
# `npm ci` runs only when node_modules is missing or package-lock.json has changed since the
# last install (its hash is kept inside node_modules, beside what it describes); then
# `npm run build` writes the static site to <ui>/build.
cmake_minimum_required(VERSION 3.25)

foreach(var UI_DIR NPM STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page_build.cmake: -D${var}=... is required")
  endif()
endforeach()

set(lock "${UI_DIR}/package-lock.json")
set(lock_record "${UI_DIR}/node_modules/.twlauncher-lock.sha256")
set(lock_hash "")
if(EXISTS "${lock}")
  file(SHA256 "${lock}" lock_hash)
endif()
set(recorded "")
if(EXISTS "${lock_record}")
  file(READ "${lock_record}" recorded)
endif()

if(NOT IS_DIRECTORY "${UI_DIR}/node_modules" OR NOT recorded STREQUAL lock_hash)
  message(STATUS "page: npm ci in ${UI_DIR}")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "page: npm ci failed in ${UI_DIR} (${rc})")
  endif()
  file(WRITE "${lock_record}" "${lock_hash}")
endif()

message(STATUS "page: npm run build in ${UI_DIR}")
execute_process(COMMAND "${NPM}" run build WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "page: npm run build failed in ${UI_DIR} (${rc})")
endif()
if(NOT EXISTS "${UI_DIR}/build/index.html")
  message(FATAL_ERROR "page: the build wrote no ${UI_DIR}/build/index.html")
endif()
file(TOUCH "${STAMP}")
