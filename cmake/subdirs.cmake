# add_subdirectory for every direct subfolder that has a CMakeLists.txt, so
# each area keeps its own list and nobody edits a shared one.
function(kestrel_add_all_subdirectories)
    file(GLOB _entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _entries)
    foreach(_e ${_entries})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_e} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_e}/CMakeLists.txt)
            add_subdirectory(${_e})
        endif()
    endforeach()
endfunction()
