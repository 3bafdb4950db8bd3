# What the staged runtime resources are made from, known before the areas
# are configured: src/runtime compiles the generated lock texts in, and
# cmake/stage.cmake stages the files and generates those texts.

# The director runtime's node: this machine's own, copied into the stage.
find_program(ZEMBROOK_NODE NAMES node nodejs REQUIRED)
execute_process(COMMAND "${ZEMBROOK_NODE}" --version
  OUTPUT_VARIABLE node_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE node_status)
if(NOT node_status EQUAL 0 OR NOT node_version MATCHES "^v[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "${ZEMBROOK_NODE} --version gave '${node_version}'")
endif()
string(SUBSTRING "${node_version}" 1 -1 ZEMBROOK_NODE_VERSION)

# node's licence text as the system installed it.
find_file(ZEMBROOK_NODE_LICENSE NAMES LICENSE copyright PATHS /usr/share/doc/nodejs NO_DEFAULT_PATH REQUIRED)

# The pinned Godot engine's executable. Godot 4 cannot be installed on this
# build machine, so by default the engine tree ("godot-app", at
# engine/godot/editor) holds our stand-in engine (tests/fakes/godot, target
# zembrook_fake_godot), which answers the engine's command lines; the program
# proves it by its files' digests and runs it like the engine. A build with
# an engine executable of its own names it here.
set(ZEMBROOK_GODOT_ENGINE "" CACHE FILEPATH "Executable staged as the pinned Godot engine (empty: the stand-in)")

# The program's own source repository, recorded as the coordinator's origin
# in the lock; src/runtime/resource_lock.hpp holds the same address.
set(ZEMBROOK_COORDINATOR_SOURCE_URL "https://git.zembrook.com/zembrook/desktop.git")

set(ZEMBROOK_RESOURCE_LOCK "${CMAKE_BINARY_DIR}/generated/resource-lock.json")
set(ZEMBROOK_COORDINATOR_INPUT_LOCK "${CMAKE_BINARY_DIR}/generated/coordinator-input-lock.json")
