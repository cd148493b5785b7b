# vx_add_gtest(<name> SOURCES <files...> LIBS <libraries...>)
# A GoogleTest executable whose tests ctest runs one per process, each in a
# fresh state root (see tests/support/vxtest_main.cpp).
function(vx_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vxtest_main GTest::gtest GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
endfunction()
