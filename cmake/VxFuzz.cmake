# vx_add_fuzzer(<name> SOURCES <files...> LIBS <libraries...>)
# A libFuzzer target, built only in a VX_FUZZ configuration (clang). Every
# fuzzer is a dependency of the target vx_fuzzers, which scripts/test builds.
if(VX_FUZZ AND NOT TARGET vx_fuzzers)
    add_custom_target(vx_fuzzers)
endif()

function(vx_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(vx_fuzzers ${name})
endfunction()
