# Stages the install tree inside the build folder:
#   stage/bin/zembrook-desktop
#   stage/lib/Zembrook/vava662/        the installed runtime resources
# Tests and `make run` start the program from here, so it finds its
# resources exactly as an installed copy does.
#
# The resources are copied only when they changed (node alone is about
# 100 MB), then the resource lock is computed from what was staged and
# compiled into the program (src/runtime), which is staged last.

set(res "${ZEMBROOK_STAGE_RESOURCES}")
set(staged_node "${res}/runtime/node/bin/node")
set(staged_coordinator "${res}/coordinator/localDesktopCoordinator.mjs")
set(staged_notice "${res}/licenses/zembrook-proprietary.txt")
set(staged_node_license "${res}/licenses/node-v${ZEMBROOK_NODE_VERSION}.txt")
set(staged_godot "${res}/engine/godot/editor/godot")
set(staged_godot_readme "${res}/engine/godot/editor/share/README.txt")
set(coordinator_source "tests/fakes/coordinator/localDesktopCoordinator.mjs")
set(notice_source "resources/licenses/zembrook-proprietary.txt")

# Copies one file into the stage when its content changed. The touch keeps
# an unchanged copy from looking stale, so it is not compared again on every
# build.
function(zembrook_stage_file source destination)
  get_filename_component(folder "${destination}" DIRECTORY)
  add_custom_command(OUTPUT "${destination}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${destination}"
    COMMAND ${CMAKE_COMMAND} -E touch_nocreate "${destination}"
    DEPENDS "${source}"
    COMMENT "Staging ${destination}")
endfunction()

zembrook_stage_file("${ZEMBROOK_NODE}" "${staged_node}")
zembrook_stage_file("${PROJECT_SOURCE_DIR}/${coordinator_source}" "${staged_coordinator}")
zembrook_stage_file("${PROJECT_SOURCE_DIR}/${notice_source}" "${staged_notice}")
zembrook_stage_file("${ZEMBROOK_NODE_LICENSE}" "${staged_node_license}")
if(ZEMBROOK_GODOT_ENGINE)
  zembrook_stage_file("${ZEMBROOK_GODOT_ENGINE}" "${staged_godot}")
else()
  add_custom_command(OUTPUT "${staged_godot}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${res}/engine/godot/editor"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zembrook_fake_godot> "${staged_godot}"
    COMMAND ${CMAKE_COMMAND} -E touch_nocreate "${staged_godot}"
    DEPENDS zembrook_fake_godot
    COMMENT "Staging the stand-in engine as ${staged_godot}")
endif()
# Placeholders of the editor add-on and the rooms add-on until those areas
# build them, and the work music (generated silence).
set(staged_editor_addon "${res}/editor-host/addons/zembrook_editor/plugin.cfg")
set(staged_rooms_addon "${res}/stage-addons/zembrook_rooms/plugin.cfg")
zembrook_stage_file("${PROJECT_SOURCE_DIR}/resources/placeholders/zembrook_editor/plugin.cfg" "${staged_editor_addon}")
zembrook_stage_file("${PROJECT_SOURCE_DIR}/resources/placeholders/zembrook_rooms/plugin.cfg" "${staged_rooms_addon}")
# The editor add-on's scripts the engine probe loads, and one agent module.
set(editor_addon_scripts plugin.gd chat_dock.gd agent/agent.gd agent/scene_tools.gd)
set(staged_editor_addon_scripts)
foreach(script ${editor_addon_scripts})
  zembrook_stage_file("${PROJECT_SOURCE_DIR}/resources/placeholders/zembrook_editor/${script}"
                      "${res}/editor-host/addons/zembrook_editor/${script}")
  list(APPEND staged_editor_addon_scripts "${res}/editor-host/addons/zembrook_editor/${script}")
endforeach()
# The webview extension and its description file, inside the editor add-on.
set(staged_webview_description "${res}/editor-host/addons/zembrook_editor/zembrook_webview.gdextension")
set(staged_webview_library "${res}/editor-host/addons/zembrook_editor/bin/x86_64-unknown-linux-gnu/libzembrook_webview.so")
zembrook_stage_file("${PROJECT_SOURCE_DIR}/webview/zembrook_webview.gdextension" "${staged_webview_description}")
add_custom_command(OUTPUT "${staged_webview_library}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${res}/editor-host/addons/zembrook_editor/bin/x86_64-unknown-linux-gnu"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zembrook_webview> "${staged_webview_library}"
  COMMAND ${CMAKE_COMMAND} -E touch_nocreate "${staged_webview_library}"
  DEPENDS zembrook_webview
  COMMENT "Staging the webview extension")
set(staged_music)
foreach(n RANGE 5 14)
  list(APPEND staged_music "${res}/stage-assets/work-music-v1/builder-work-listen-${n}.mp3")
endforeach()
add_custom_command(OUTPUT ${staged_music}
  COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/work_music.sh" "${res}/stage-assets/work-music-v1"
  COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${staged_music}
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/work_music.sh"
  COMMENT "Staging the work music")
zembrook_stage_file("${PROJECT_SOURCE_DIR}/resources/godot-standin/share/README.txt" "${staged_godot_readme}")

set(lock_stamp "${CMAKE_BINARY_DIR}/generated/resource-lock.stamp")
add_custom_command(OUTPUT "${lock_stamp}"
  BYPRODUCTS "${ZEMBROOK_RESOURCE_LOCK}" "${ZEMBROOK_COORDINATOR_INPUT_LOCK}"
             "${res}/resource-lock.json" "${res}/provenance/coordinator-input-lock.json"
  COMMAND ${CMAKE_COMMAND}
    "-DRESOURCES=${res}"
    "-DGENERATED=${CMAKE_BINARY_DIR}/generated"
    "-DSTAMP=${lock_stamp}"
    "-DNODE_VERSION=${ZEMBROOK_NODE_VERSION}"
    "-DARCHITECTURE=${CMAKE_SYSTEM_PROCESSOR}"
    "-DCOORDINATOR_SOURCE=${coordinator_source}"
    "-DPROPRIETARY_NOTICE_SOURCE=${notice_source}"
    "-DCOORDINATOR_SOURCE_URL=${ZEMBROOK_COORDINATOR_SOURCE_URL}"
    -P "${PROJECT_SOURCE_DIR}/cmake/resource_lock.cmake"
  DEPENDS "${staged_node}" "${staged_coordinator}" "${staged_notice}" "${staged_node_license}"
          "${staged_godot}" "${staged_godot_readme}" "${staged_editor_addon}" "${staged_rooms_addon}" ${staged_editor_addon_scripts} ${staged_music}
          "${staged_webview_description}" "${staged_webview_library}"
          "${PROJECT_SOURCE_DIR}/cmake/resource_lock.cmake" "${PROJECT_SOURCE_DIR}/cmake/resource_tree_digest.sh"
  COMMENT "Computing the resource lock of the staged resources")
add_custom_target(zembrook_resources DEPENDS "${lock_stamp}")
add_dependencies(zembrook_runtime zembrook_resources)

add_custom_target(zembrook_stage ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${ZEMBROOK_STAGE_DIR}/bin"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zembrook-desktop> "${ZEMBROOK_STAGE_DIR}/bin/zembrook-desktop"
  DEPENDS zembrook-desktop zembrook_resources
  COMMENT "Staging the install tree")
