# Runs zembrook_page_types into a fresh folder and compares what it wrote
# with the committed files. Variables: TOOL, OUT (the folder, emptied first),
# COMMITTED (app/src/ipc/generated).
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${TOOL}" "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zembrook_page_types failed (${status})")
endif()
set(stale "")
foreach(name commands.ts events.ts)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${name}" "${COMMITTED}/${name}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale "${COMMITTED}/${name}")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
if(stale)
  list(JOIN stale ", " stale_text)
  message(FATAL_ERROR "${stale_text}: not what the command registry says; run the build to regenerate, and commit the result")
endif()
