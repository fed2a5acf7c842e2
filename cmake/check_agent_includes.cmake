# Fails when an agent of machining_core reaches into another agent: an agent folder (and the shared kit they all
# use) includes only core/shared/, its own headers, the module-level headers at the top of core/, common/ and
# host/api/. The run (core/run/) and the preview scan (core/preview/) are the orchestrators that call every agent.
# Usage: cmake -DSOURCE_DIR=<repo> -P check_agent_includes.cmake
set(agent_folders pockets rough finish holes shared)
set(offenders "")
foreach(folder ${agent_folders})
  file(GLOB_RECURSE sources "${SOURCE_DIR}/core/${folder}/*.h" "${SOURCE_DIR}/core/${folder}/*.hpp"
       "${SOURCE_DIR}/core/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      # A bare file name is a header beside the source, in the same folder.
      if(path MATCHES "^core/${folder}/" OR path MATCHES "^core/shared/" OR path MATCHES "^core/[^/]+$"
         OR path MATCHES "^common/" OR path MATCHES "^host/api/" OR NOT path MATCHES "/")
        continue()
      endif()
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${source}")
      list(APPEND offenders "${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "an agent folder includes past core/shared/ and its own headers:\n  ${text}")
endif()
message(STATUS "agent folders include only core/shared/ and their own headers")
