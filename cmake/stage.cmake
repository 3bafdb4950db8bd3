# Stages the install tree inside the build folder:
#   stage/bin/zembrook-desktop
#   stage/lib/Zembrook/vava662/        the installed runtime resources
# Tests and `make run` start the program from here.
add_custom_target(zembrook_stage ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${ZEMBROOK_STAGE_DIR}/bin" "${ZEMBROOK_STAGE_RESOURCES}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zembrook-desktop> "${ZEMBROOK_STAGE_DIR}/bin/zembrook-desktop"
  DEPENDS zembrook-desktop
  COMMENT "Staging the install tree")
