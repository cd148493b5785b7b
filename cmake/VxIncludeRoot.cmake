# vx_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <path>...)
# Gives the target an include directory that holds only the listed folders
# (or single files) of the source tree, each under its path from the root:
# with vx_include_root(x PUBLIC plugins/http), "plugins/http/ClientTunnel.h"
# resolves for x and its users, and "runtime/CodecAdapter.h" does not. So
# what a target may include is what its include roots hold, and the compiler
# refuses the rest. The directory is made of symbolic links in the build tree
# (include-roots/<target>/), made afresh at each configuration.
function(vx_include_root target scope)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
    # Removes the links, never what they point to.
    file(REMOVE_RECURSE ${root})
    foreach(path IN LISTS ARGN)
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
            message(FATAL_ERROR "vx_include_root(${target}): no ${path} in the source tree")
        endif()
        get_filename_component(parent ${root}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()
