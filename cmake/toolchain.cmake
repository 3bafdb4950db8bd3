# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(ZEMBROOK_WERROR)
  add_compile_options(-Werror)
endif()

if(ZEMBROOK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GTK's link flags export every symbol of an executable (--export-dynamic),
  # so JavaScriptCore, which has its own copy of libstdc++'s shared_ptr
  # control-block functions, calls ours instead. Ours carry the vptr check,
  # and JavaScriptCore's objects, built without RTTI, fail it: the program
  # aborted when JavaScriptCore released an idle VM. Keeping those functions
  # local to the executable gives each library its own copy; every check
  # stays on, ours included.
  set(zembrook_exports_map "${CMAKE_CURRENT_LIST_DIR}/sanitizer_exports.map")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--version-script=${zembrook_exports_map}>")
endif()

# Debug builds under the sanitizers are slow enough already; a little
# optimisation keeps the test run short without hiding anything from ASan.
# Line tables (-g1) are all a sanitizer report or a backtrace needs, and
# full debug information cost about a quarter of the compile time and half
# of each object's size (so every link read twice as much); turn
# ZEMBROOK_FULL_DEBUG_INFO on for a debugger that shows variables.
option(ZEMBROOK_FULL_DEBUG_INFO "Debug builds carry full debug information, not only line tables" OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(CMAKE_C_FLAGS_DEBUG "")
  set(CMAKE_CXX_FLAGS_DEBUG "")
  if(ZEMBROOK_FULL_DEBUG_INFO)
    add_compile_options(-Og -g)
  else()
    add_compile_options(-Og -g1)
  endif()
endif()

# LLVM's linker links our test executables in less than half the time of
# the default one (they pull in most of the program's libraries each);
# scripts/install-deps installs it, and a machine without it links as before.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" ZEMBROOK_HAVE_LLD)
if(ZEMBROOK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds: each target compiles its sources in batches, one translation
# unit per batch, which cuts the compile CPU of the sanitized Debug
# build (the headers, the fmt and standard library templates are parsed once
# per batch, not once per file). Set on every target below, so the
# area libraries, the tests, the fakes and the engine extension all get it;
# -DZEMBROOK_UNITY=OFF goes back to one file per translation unit, for single
# file rebuilds. File-local names must therefore be unique within a target.
# Off by default until the whole test build and suite have passed with it
# on; -DZEMBROOK_UNITY=ON turns it on.
option(ZEMBROOK_UNITY "Compile each target in unity batches" OFF)
set(ZEMBROOK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
if(ZEMBROOK_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZEMBROOK_UNITY_BATCH_SIZE})
  # A unity batch includes its sources by absolute path, so __FILE__ (every
  # GoogleTest assertion, std::source_location) would carry this clone's
  # folder and ccache would miss in any other clone. The folders whose code
  # expands __FILE__ (tests/, webview/) add this map; src/ has no such use.
  set(ZEMBROOK_UNITY_FILE_MAP "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endif()

# Every library of the project is linked into one executable; keep the
# libraries static so the staged program has no project shared objects.
set(BUILD_SHARED_LIBS OFF)
