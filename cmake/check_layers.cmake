# cmake -DRULES=<file> -DROOT=<source tree> -P check_layers.cmake
# Fails, naming every offending line, when a file of a library's folder includes a header of a
# folder that library does not link to.

cmake_minimum_required(VERSION 3.25)

if(NOT RULES OR NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DRULES=<file> -DROOT=<source tree> -P check_layers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
include(${RULES})

set(violations 0)
foreach(layer IN LISTS LAYERS)
    set(dir ${LAYER_${layer}_DIR})
    file(GLOB sources RELATIVE ${ROOT} ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
            get_filename_component(header_dir ${header} DIRECTORY)
            # Only the project's own folders are layers; Qt, dlib and the like are not.
            set(owner "")
            foreach(other IN LISTS LAYERS)
                if(header_dir STREQUAL LAYER_${other}_DIR)
                    set(owner ${other})
                endif()
            endforeach()
            if(owner STREQUAL "" OR header_dir IN_LIST LAYER_${layer}_ALLOWED)
                continue()
            endif()
            message(SEND_ERROR "${source} includes ${header} (${owner}), which ${layer} does not link to")
            math(EXPR violations "${violations} + 1")
        endforeach()
    endforeach()
endforeach()

if(violations GREATER 0)
    message(FATAL_ERROR "${violations} include(s) against the folder rules")
endif()
list(LENGTH LAYERS count)
message(STATUS "${count} folders keep their rules")
