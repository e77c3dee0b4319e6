# evt_add_qtest(<name> SOURCES <files...> LIBS <targets...>)
# One QtTest executable registered with CTest; runs offscreen with every
# per-user folder redirected into the build tree so no real profile is touched.
function(evt_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  add_test(NAME ${name} COMMAND ${name})
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;EVT_APPDATA_DIR=${home}/appdata;EVT_COMMON_APPDATA_DIR=${home}/common;EVT_DOCUMENTS_DIR=${home}/documents;EVT_BIN_DIR=${EVT_OUTPUT_DIR};EVT_TEST_ETD_DIR=${EVT_TEST_ETD_DIR};EVT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
