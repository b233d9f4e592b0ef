# The API reference: Doxygen over the public headers of every library (the
# ones sorevan_add_library() and sorevan_target_sources() install), with
# every warning an error. Target "docs" (./dev docs); the tests run the same
# configuration into a directory of their own.
find_program(DOXYGEN_EXECUTABLE doxygen)

get_property(_headers GLOBAL PROPERTY SOREVAN_PUBLIC_HEADERS)
get_property(_libraries GLOBAL PROPERTY SOREVAN_LIBRARIES)
list(APPEND _headers ${CMAKE_BINARY_DIR}/include/Lx6People/lx6peopleversion.h)
list(REMOVE_DUPLICATES _headers)
set(_roots)
foreach(_header ${_headers})
    get_filename_component(_dir ${_header} DIRECTORY)
    list(APPEND _roots ${_dir})
endforeach()
list(REMOVE_DUPLICATES _roots)
set(_predefined)
foreach(_library ${_libraries})
    string(TOUPPER ${_library} _base)
    list(APPEND _predefined ${_base}_EXPORT= ${_base}_TEST_EXPORT= ${_base}_NO_EXPORT= ${_base}_DEPRECATED=)
endforeach()
list(JOIN _headers " \\\n    " SOREVAN_DOCS_INPUT)
list(JOIN _roots " " SOREVAN_DOCS_INCLUDE_ROOTS)
list(JOIN _predefined " " SOREVAN_DOCS_PREDEFINED)
if(NOT DEFINED SOREVAN_DOCS_WARN_UNDOCUMENTED)
    set(SOREVAN_DOCS_WARN_UNDOCUMENTED NO)
endif()

# sorevan_write_doxyfile(<output dir> <Doxyfile>)
function(sorevan_write_doxyfile output doxyfile)
    set(SOREVAN_DOCS_OUTPUT ${output})
    configure_file(${CMAKE_SOURCE_DIR}/docs/api/Doxyfile.in ${doxyfile} @ONLY)
endfunction()

sorevan_write_doxyfile(${CMAKE_BINARY_DIR}/docs/api ${CMAKE_BINARY_DIR}/docs/api/Doxyfile)
sorevan_write_doxyfile(${CMAKE_BINARY_DIR}/tests/docs/api ${CMAKE_BINARY_DIR}/tests/docs/Doxyfile)
if(DOXYGEN_EXECUTABLE)
    add_custom_target(docs
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs/api
        COMMAND ${DOXYGEN_EXECUTABLE} ${CMAKE_BINARY_DIR}/docs/api/Doxyfile
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        COMMENT "API reference into ${CMAKE_BINARY_DIR}/docs/api/html"
        VERBATIM)
endif()

if(BUILD_TESTING)
    if(NOT DOXYGEN_EXECUTABLE)
        message(FATAL_ERROR "doxygen is needed for the tests of the API reference (./dev installs it)")
    endif()
    add_test(NAME api_reference
        COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${DOXYGEN_EXECUTABLE} -DDOXYFILE=${CMAKE_BINARY_DIR}/tests/docs/Doxyfile
            -DOUTPUT=${CMAKE_BINARY_DIR}/tests/docs/api "-DHEADERS=${_headers}"
            -P ${CMAKE_SOURCE_DIR}/tests/distro/api_reference.cmake)
    set_tests_properties(api_reference PROPERTIES TIMEOUT 300)
endif()
