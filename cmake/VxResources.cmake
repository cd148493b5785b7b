# vx_add_resources(<target> <folder>)
# Compiles the resource folder (relative to the source root: en.rc, ja.rc,
# pictures.rc and the files they name; platform/resources/README.md) into the
# target, which then finds them as its module's resources. The resource
# compiler checks the folder and names what it read, so a change to any of
# those files compiles the folder again.
function(vx_add_resources target folder)
    string(MAKE_C_IDENTIFIER ${folder} name)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_resources.cpp)
    # The dependency file names what the last run read; a script added to
    # the folder since is found here.
    file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.rc)
    add_custom_command(OUTPUT ${out}
        COMMAND vxrc ${CMAKE_SOURCE_DIR}/${folder} ${out} ${out}.d
        DEPENDS vxrc ${scripts}
        DEPFILE ${out}.d
        COMMENT "Compiling the resources of ${folder} for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out})
endfunction()
