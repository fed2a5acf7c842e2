# The agent-include check over one-file trees made under WORK_DIR: each case's include is accepted or refused.
# Usage: cmake -DWORK_DIR=<scratch folder> -DCHECK=<check_agent_includes.cmake> -P check_agent_includes_test.cmake
set(cases
  "rough|core/finish/finish.h|refused"
  "finish|core/rough/rough.h|refused"
  "pockets|core/finish/finish.h|refused"
  "holes|core/pockets/pockets.h|refused"
  "shared|core/rough/rough.h|refused"
  "finish|core/run/run.h|refused"
  "rough|core/preview/preview.h|refused"
  "pockets|../rough/rough.h|refused"
  "holes|ui/command_deck.h|refused"
  "rough|core/shared/island_scan.h|accepted"
  "finish|core/finish/finish.h|accepted"
  "holes|hole_ops.h|accepted"
  "pockets|core/core_module.h|accepted"
  "shared|common/rounding.h|accepted"
  "finish|host/api/cam.h|accepted")
set(failures "")
set(index 0)
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 folder)
  list(GET fields 1 path)
  list(GET fields 2 expected)
  math(EXPR index "${index} + 1")
  set(tree "${WORK_DIR}/case_${index}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/core/${folder}/probe.cpp" "#include <vector>\n#include \"${path}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK} RESULT_VARIABLE rc OUTPUT_QUIET
                  ERROR_QUIET)
  if(rc EQUAL 0)
    set(outcome accepted)
  else()
    set(outcome refused)
  endif()
  if(NOT outcome STREQUAL expected)
    list(APPEND failures "core/${folder}/ including \"${path}\": ${outcome}, expected ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the agent-include check judged wrongly:\n  ${text}")
endif()
