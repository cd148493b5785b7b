# vx_add_gtest(<name> SOURCES <files...> LIBS <libraries...> [THREADED] [LABELS <labels...>])
# A GoogleTest executable whose tests ctest runs one per process, each in a
# fresh state root (see tests/support/vxtest_main.cpp). THREADED marks the
# tests of the threaded libraries: they carry the ctest label "threaded" and
# the target vx_threaded_tests builds them (with what they start), which is
# what the ThreadSanitizer build runs. LABELS adds further ctest labels
# ("e2e" for the tests that start real servers). When VX_TESTS is off (the optimised
# tree that scripts/run and the benchmarks use) the executable is left out of
# the default build and of ctest.
add_custom_target(vx_threaded_tests)
function(vx_add_gtest name)
    cmake_parse_arguments(ARG "THREADED" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(VX_TESTS)
        add_executable(${name} ${ARG_SOURCES})
    else()
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vxtest_main GTest::gtest GTest::gmock)
    if(NOT VX_TESTS)
        return()
    endif()
    if(TARGET vxtest_pch)
        target_precompile_headers(${name} REUSE_FROM vxtest_pch)
    endif()
    set(labels ${ARG_LABELS})
    if(ARG_THREADED)
        list(APPEND labels threaded)
        add_dependencies(vx_threaded_tests ${name})
    endif()
    set(properties TIMEOUT 120)
    if(labels)
        list(APPEND properties LABELS "${labels}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
