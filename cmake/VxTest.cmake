# vx_add_gtest(<name> SOURCES <files...> LIBS <libraries...> [THREADED | QT | LABEL <label>])
# A GoogleTest executable whose tests ctest runs one per process, each in a
# fresh state root (see tests/support/vxtest_main.cpp). THREADED marks the
# tests of the threaded libraries: they carry the ctest label "threaded" and
# the target vx_threaded_tests builds them (with what they start), which is
# what the ThreadSanitizer build runs. QT marks the tests of widgets (Qt
# offscreen, label "qt"): they are built and run in the optimised tree too,
# where Qt's own code runs as in the programs. LABEL gives the tests another
# ctest label instead ("e2e" for the tests that start real servers); a test
# carries one label, since the discovered tests' properties cannot hold a
# list. When VX_TESTS is off (the optimised tree that scripts/run and the
# benchmarks use) any other executable is left out of the default build and
# of ctest.
add_custom_target(vx_threaded_tests)
function(vx_add_gtest name)
    cmake_parse_arguments(ARG "THREADED;QT" "LABEL" "SOURCES;LIBS" ${ARGN})
    if((ARG_THREADED AND (ARG_QT OR ARG_LABEL)) OR (ARG_QT AND ARG_LABEL))
        message(FATAL_ERROR "vx_add_gtest(${name}): one of THREADED, QT and LABEL")
    endif()
    if(VX_TESTS OR ARG_QT)
        add_executable(${name} ${ARG_SOURCES})
    else()
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vxtest_main GTest::gtest GTest::gmock)
    if(NOT VX_TESTS AND NOT ARG_QT)
        return()
    endif()
    # Qt asks for -fPIC, which the shared precompiled header is not built with.
    if(TARGET vxtest_pch AND NOT ARG_QT)
        target_precompile_headers(${name} REUSE_FROM vxtest_pch)
    endif()
    set(properties TIMEOUT 120)
    if(ARG_THREADED)
        list(APPEND properties LABELS threaded)
        add_dependencies(vx_threaded_tests ${name})
    elseif(ARG_QT)
        list(APPEND properties LABELS qt)
    elseif(ARG_LABEL)
        list(APPEND properties LABELS ${ARG_LABEL})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
