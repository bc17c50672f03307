# Checks how the configured tree compiles, from its compile_commands.json:
# - the two build-time settings reach only the file that reads them (and the
#   unit test that checks it), so a new address rebuilds one library file;
# - orvel_core holds exactly one shell backend, the one the build chose.
# Usage: cmake -DSOURCE_DIR=<source> -DBINARY_DIR=<build> -DBACKEND=<name>
#              -P build_layout_test.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${BINARY_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

set(settings_files)
set(core_backend_folders)
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON command GET "${commands}" ${i} command)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  if(command MATCHES "-DORVEL_APP_URL=" OR command MATCHES "-DORVEL_BUNDLE_ID=")
    list(APPEND settings_files "${rel}")
  endif()
  if(command MATCHES " -o [^ ]*orvel_core\\.dir/" AND rel MATCHES "^src/shell/([^/]+)/")
    list(APPEND core_backend_folders "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(SORT settings_files)
if(NOT settings_files STREQUAL "src/config/context.cpp;tests/unit/config_test.cpp")
  message(SEND_ERROR "ORVEL_APP_URL/ORVEL_BUNDLE_ID are compiled into: ${settings_files}")
endif()

list(REMOVE_DUPLICATES core_backend_folders)
if(NOT core_backend_folders STREQUAL "${BACKEND}")
  message(SEND_ERROR
    "orvel_core holds the backends '${core_backend_folders}', expected only '${BACKEND}'")
endif()
