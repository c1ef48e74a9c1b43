# The folder rules: a source file may include headers of its own folder and of the folders its
# library links to (directly or through others), never of a folder above it or beside it.
# ostrovid_add_library records each library; ostrovid_write_layer_rules writes what the
# layer_rules test (check_layers.cmake) holds every source file to.

# Libraries of the tools, benchmarks and tests share their folders with executables and are no
# layer of the product.
function(ostrovid_layer target)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT dir MATCHES "^(tools|bench|tests)(/|$)")
        set_property(GLOBAL APPEND PROPERTY OSTROVID_LAYERS ${target})
    endif()
endfunction()

# The recorded libraries that `target` links to, directly or through others.
function(ostrovid_layer_closure target out)
    get_property(layers GLOBAL PROPERTY OSTROVID_LAYERS)
    set(seen "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        get_target_property(links ${current} LINK_LIBRARIES)
        if(NOT links)
            continue()
        endif()
        foreach(link IN LISTS links)
            if(link IN_LIST layers AND NOT link IN_LIST seen)
                list(APPEND seen ${link})
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(ostrovid_write_layer_rules file)
    get_property(layers GLOBAL PROPERTY OSTROVID_LAYERS)
    set(text "set(LAYERS \"${layers}\")\n")
    foreach(layer IN LISTS layers)
        get_target_property(dir ${layer} SOURCE_DIR)
        file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
        ostrovid_layer_closure(${layer} below)
        set(allowed ${dir})
        foreach(lower IN LISTS below)
            get_target_property(lower_dir ${lower} SOURCE_DIR)
            file(RELATIVE_PATH lower_dir ${PROJECT_SOURCE_DIR} ${lower_dir})
            list(APPEND allowed ${lower_dir})
        endforeach()
        string(APPEND text "set(LAYER_${layer}_DIR \"${dir}\")\nset(LAYER_${layer}_ALLOWED \"${allowed}\")\n")
    endforeach()
    file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()
