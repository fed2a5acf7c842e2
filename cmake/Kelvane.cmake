# kelvane_add_module(NAME [PACKAGE folder] SOURCES ... [LIBS ...])
#   Builds NAME.so into the add-in folder (or its package folder). The sources also form NAME_objs, an object
#   library that unit tests link to build the module's object in-process.
function(kelvane_add_module name)
  cmake_parse_arguments(M "" "PACKAGE" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_objs OBJECT ${M_SOURCES})
  target_include_directories(${name}_objs PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_objs PUBLIC kelvane_host_api kelvane_common ${M_LIBS})
  add_library(${name} MODULE $<TARGET_OBJECTS:${name}_objs>)
  target_link_libraries(${name} PRIVATE kelvane_host_api kelvane_common ${M_LIBS})
  set(out ${KELVANE_ADDIN_DIR})
  if(M_PACKAGE)
    set(out ${KELVANE_ADDIN_DIR}/${M_PACKAGE})
  endif()
  # Every symbol a module uses must come from the seam or its own libraries: a call into the simulated host
  # fails to link here instead of working only inside the driver.
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  # Loading a module resolves each symbol it refers to through every object of the process: calls between its
  # own functions and its inline functions need no such lookup. Only kelvane_module_create is looked up by name.
  target_compile_options(${name}_objs PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${name} PRIVATE -Wl,-O1 -Wl,-Bsymbolic-functions)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${out})
  set_property(GLOBAL APPEND PROPERTY KELVANE_MODULES ${name})
endfunction()

# kelvane_add_test(NAME [THREADED] SOURCES ... [LIBS ...]): a GoogleTest executable registered with CTest.
# Tests run with the add-in folder built, since integration tests load it. THREADED labels its tests "threaded":
# they drive the host's work on other threads (STEP reads, work ahead, toolpaths planned in parallel), and the
# "tsan" test preset runs them under ThreadSanitizer.
function(kelvane_add_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KELVANE_ADDIN_DIR="${KELVANE_ADDIN_DIR}"
    KELVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KELVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels "")
  if(T_THREADED)
    set(labels threaded)
  endif()
  # A sanitizer build runs several times slower, and a test of a large part with it.
  set(timeout 600)
  if(KELVANE_SANITIZE)
    set(timeout 3000)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${timeout} LABELS "${labels}")
endfunction()

include(GoogleTest)
