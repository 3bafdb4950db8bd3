# Writes the resource lock of the staged runtime resources (cmake -P).
#
# The lock pins, file by file, what the program uses from its resources
# folder: size, SHA-256 and provenance. It is computed from the files as they
# were staged, so the copy in the resources folder and the text compiled into
# the program describe exactly this build's resources. The coordinator input
# lock (how the coordinator script was made) is written first, because the
# resource lock pins it too.
#
# Inputs (-D): RESOURCES (the staged resources folder), GENERATED (folder for
# the generated texts), STAMP, NODE_VERSION, ARCHITECTURE, COORDINATOR_SOURCE
# (source-tree path of the coordinator script), PROPRIETARY_NOTICE_SOURCE,
# COORDINATOR_SOURCE_URL.

cmake_minimum_required(VERSION 3.25)

foreach(var RESOURCES GENERATED STAMP NODE_VERSION ARCHITECTURE COORDINATOR_SOURCE
            PROPRIETARY_NOTICE_SOURCE COORDINATOR_SOURCE_URL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "resource_lock.cmake: ${var} is not set")
  endif()
endforeach()

# Size and digest of a staged file, relative to the resources folder.
function(pin relative prefix)
  set(file "${RESOURCES}/${relative}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "resource_lock.cmake: ${file} was not staged")
  endif()
  file(SIZE "${file}" bytes)
  file(SHA256 "${file}" sha)
  set(${prefix}_BYTES "${bytes}" PARENT_SCOPE)
  set(${prefix}_SHA256 "${sha}" PARENT_SCOPE)
endfunction()

# Writes `content` to `path` only when it differs, so that an unchanged lock
# does not rebuild the program.
function(write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

set(bundle_path "coordinator/localDesktopCoordinator.mjs")
set(input_lock_path "provenance/coordinator-input-lock.json")
set(node_path "runtime/node/bin/node")
set(notice_path "licenses/zembrook-proprietary.txt")
set(node_license_id "node-v${NODE_VERSION}")
set(node_license_path "licenses/${node_license_id}.txt")

pin("${bundle_path}" BUNDLE)

# The coordinator here is one script copied as it is: no bundler, no
# packages, only node's own modules.
set(input_lock "{
  \"schemaVersion\": \"zembrook.vava662.coordinatorInputLock.v1\",
  \"entrypoint\": {
    \"path\": \"${COORDINATOR_SOURCE}\",
    \"bytes\": ${BUNDLE_BYTES},
    \"sha256\": \"${BUNDLE_SHA256}\"
  },
  \"bundle\": {
    \"installedPath\": \"${bundle_path}\",
    \"path\": \"${COORDINATOR_SOURCE}\",
    \"bytes\": ${BUNDLE_BYTES},
    \"sha256\": \"${BUNDLE_SHA256}\"
  },
  \"builder\": {
    \"name\": \"copy\",
    \"options\": [],
    \"clearedEnvironment\": []
  },
  \"packages\": [],
  \"inputs\": [
    {
      \"path\": \"${COORDINATOR_SOURCE}\",
      \"bytes\": ${BUNDLE_BYTES},
      \"sha256\": \"${BUNDLE_SHA256}\",
      \"packageId\": \"zembrook-desktop-coordinator\"
    }
  ],
  \"externalNodeBuiltins\": [
    \"node:fs\",
    \"node:path\",
    \"node:process\"
  ]
}
")
file(MAKE_DIRECTORY "${GENERATED}" "${RESOURCES}/provenance")
write_if_changed("${GENERATED}/coordinator-input-lock.json" "${input_lock}")
write_if_changed("${RESOURCES}/${input_lock_path}" "${input_lock}")

pin("${input_lock_path}" INPUT_LOCK)
pin("${node_path}" NODE)
pin("${notice_path}" NOTICE)
set(godot_tree_path "engine/godot/editor")
set(godot_executable "godot")
pin("${godot_tree_path}/${godot_executable}" GODOT_EXECUTABLE)
# The tree's counts and digest (NUL bytes in the digest's input are beyond
# CMake's strings, so a small script computes it).
execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/resource_tree_digest.sh" "${RESOURCES}/${godot_tree_path}"
  OUTPUT_VARIABLE godot_tree OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE godot_tree_status)
if(NOT godot_tree_status EQUAL 0 OR NOT godot_tree MATCHES "^[0-9]+ [0-9]+ [0-9]+ [0-9a-f]+$")
  message(FATAL_ERROR "resource_lock.cmake: the Godot tree gave '${godot_tree}'")
endif()
string(REPLACE " " ";" godot_tree "${godot_tree}")

# File components of our own making (placeholders and generated files),
# one lock entry each.
set(own_components "")
function(own_component id relative version)
  pin("${relative}" OWN)
  set(own_components "${own_components},
    {
      \"id\": \"${id}\",
      \"kind\": \"file\",
      \"debugSourcePath\": \"stage/lib/Zembrook/vava662/${relative}\",
      \"installedPath\": \"${relative}\",
      \"bytes\": ${OWN_BYTES},
      \"sha256\": \"${OWN_SHA256}\",
      \"executable\": false,
      \"version\": \"${version}\",
      \"spdx\": \"LicenseRef-Zembrook-Proprietary\",
      \"sourceUrl\": \"${COORDINATOR_SOURCE_URL}\",
      \"revision\": \"sha256:${OWN_SHA256}\",
      \"licenseIds\": [
        \"zembrook-proprietary\"
      ]
    }" PARENT_SCOPE)
endfunction()
own_component("editor-addon-plugin" "editor-host/addons/zembrook_editor/plugin.cfg" "0.0.0")
own_component("rooms-addon-plugin" "stage-addons/zembrook_rooms/plugin.cfg" "0.0.0")
own_component("editor-addon-plugin-script" "editor-host/addons/zembrook_editor/plugin.gd" "0.0.0")
own_component("editor-addon-chat-dock" "editor-host/addons/zembrook_editor/chat_dock.gd" "0.0.0")
own_component("editor-addon-agent" "editor-host/addons/zembrook_editor/agent/agent.gd" "0.0.0")
own_component("editor-addon-agent-scene-tools" "editor-host/addons/zembrook_editor/agent/scene_tools.gd" "0.0.0")
own_component("editor-addon-webview-description" "editor-host/addons/zembrook_editor/zembrook_webview.gdextension" "0.0.0")
own_component("editor-addon-webview-library" "editor-host/addons/zembrook_editor/bin/x86_64-unknown-linux-gnu/libzembrook_webview.so" "0.0.0")
foreach(n RANGE 5 14)
  own_component("work-music-${n}" "stage-assets/work-music-v1/builder-work-listen-${n}.mp3" "1")
endforeach()
list(GET godot_tree 0 GODOT_TREE_FILES)
list(GET godot_tree 1 GODOT_TREE_BYTES)
list(GET godot_tree 2 GODOT_TREE_DEPTH)
list(GET godot_tree 3 GODOT_TREE_SHA256)
pin("${node_license_path}" NODE_LICENSE)

set(lock "{
  \"schemaVersion\": \"zembrook.vava662.installedResources.v1\",
  \"platform\": \"linux\",
  \"architecture\": \"${ARCHITECTURE}\",
  \"minimumGlibc\": \"2.35\",
  \"treeHashAlgorithm\": \"ZEMBROOK_VAVA662_RESOURCE_TREE_V1\",
  \"trustStatus\": {
    \"staticDependencyNoticeStatus\": \"complete\",
    \"blockers\": []
  },
  \"coordinatorInputLock\": {
    \"installedPath\": \"${input_lock_path}\",
    \"sourcePath\": \"generated/coordinator-input-lock.json\",
    \"bytes\": ${INPUT_LOCK_BYTES},
    \"sha256\": \"${INPUT_LOCK_SHA256}\"
  },
  \"coordinatorBundle\": {
    \"installedPath\": \"${bundle_path}\",
    \"bytes\": ${BUNDLE_BYTES},
    \"sha256\": \"${BUNDLE_SHA256}\",
    \"version\": \"@zembrook/desktop-coordinator@0.1.0\",
    \"sourceUrl\": \"${COORDINATOR_SOURCE_URL}\",
    \"revision\": \"sha256:${BUNDLE_SHA256}\",
    \"spdx\": \"LicenseRef-Zembrook-Proprietary\",
    \"licenseIds\": [
      \"zembrook-proprietary\"
    ]
  },
  \"components\": [
    {
      \"id\": \"node-executable\",
      \"kind\": \"file\",
      \"debugSourcePath\": \"stage/lib/Zembrook/vava662/${node_path}\",
      \"installedPath\": \"${node_path}\",
      \"bytes\": ${NODE_BYTES},
      \"sha256\": \"${NODE_SHA256}\",
      \"executable\": true,
      \"version\": \"${NODE_VERSION}\",
      \"architecture\": \"${ARCHITECTURE}\",
      \"spdx\": \"MIT\",
      \"sourceUrl\": \"https://nodejs.org/dist/v${NODE_VERSION}/\",
      \"revision\": \"v${NODE_VERSION}\",
      \"licenseIds\": [
        \"${node_license_id}\"
      ]
    },
    {
      \"id\": \"godot-app\",
      \"kind\": \"tree\",
      \"debugSourcePath\": \"stage/lib/Zembrook/vava662/${godot_tree_path}\",
      \"installedPath\": \"${godot_tree_path}\",
      \"bytes\": ${GODOT_TREE_BYTES},
      \"executable\": true,
      \"version\": \"4-standin\",
      \"architecture\": \"${ARCHITECTURE}\",
      \"spdx\": \"LicenseRef-Zembrook-Proprietary\",
      \"sourceUrl\": \"${COORDINATOR_SOURCE_URL}\",
      \"revision\": \"sha256:${GODOT_TREE_SHA256}\",
      \"licenseIds\": [
        \"zembrook-proprietary\"
      ],
      \"files\": ${GODOT_TREE_FILES},
      \"maxDepth\": ${GODOT_TREE_DEPTH},
      \"treeSha256\": \"${GODOT_TREE_SHA256}\",
      \"executableRelativePath\": \"${godot_executable}\",
      \"executableSha256\": \"${GODOT_EXECUTABLE_SHA256}\"
    }${own_components}
  ],
  \"licenses\": [
    {
      \"id\": \"zembrook-proprietary\",
      \"debugSourcePath\": \"${PROPRIETARY_NOTICE_SOURCE}\",
      \"installedPath\": \"${notice_path}\",
      \"spdx\": \"LicenseRef-Zembrook-Proprietary\",
      \"sourceUrl\": \"${COORDINATOR_SOURCE_URL}\",
      \"revision\": \"sha256:${NOTICE_SHA256}\",
      \"normalization\": \"none\",
      \"bytes\": ${NOTICE_BYTES},
      \"sha256\": \"${NOTICE_SHA256}\"
    },
    {
      \"id\": \"${node_license_id}\",
      \"debugSourcePath\": \"stage/lib/Zembrook/vava662/${node_license_path}\",
      \"installedPath\": \"${node_license_path}\",
      \"spdx\": \"MIT\",
      \"sourceUrl\": \"https://nodejs.org/dist/v${NODE_VERSION}/\",
      \"revision\": \"v${NODE_VERSION}\",
      \"normalization\": \"none\",
      \"bytes\": ${NODE_LICENSE_BYTES},
      \"sha256\": \"${NODE_LICENSE_SHA256}\"
    }
  ]
}
")
write_if_changed("${GENERATED}/resource-lock.json" "${lock}")
write_if_changed("${RESOURCES}/resource-lock.json" "${lock}")
file(TOUCH "${STAMP}")
