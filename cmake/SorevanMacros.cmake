# sorevan_add_library(<target> VERSIONED EXPORT_NAME <name> HEADERS ... SOURCES ...)
# A versioned shared library with a generated export header, public headers
# installed under include/Sorevan/<target>/ and an exported CMake target.
function(sorevan_add_library target)
    cmake_parse_arguments(ARG "" "EXPORT_HEADER;EXPORT_BASE" "HEADERS;SOURCES" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES} ${ARG_HEADERS})
    add_library(Sorevan::${target} ALIAS ${target})
    set_target_properties(${target} PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        EXPORT_NAME ${target}
        INSTALL_RPATH "$ORIGIN")
    string(TOLOWER ${target} _lower)
    if(NOT ARG_EXPORT_HEADER)
        set(ARG_EXPORT_HEADER ${_lower}_export.h)
    endif()
    if(NOT ARG_EXPORT_BASE)
        string(TOUPPER ${target} ARG_EXPORT_BASE)
    endif()
    generate_export_header(${target}
        BASE_NAME ${ARG_EXPORT_BASE}
        EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${ARG_EXPORT_HEADER})
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
        $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}>
        $<INSTALL_INTERFACE:${SOREVAN_INSTALL_INCLUDEDIR}/${target}>)
    install(TARGETS ${target} EXPORT SorevanTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES ${ARG_HEADERS} ${CMAKE_CURRENT_BINARY_DIR}/${ARG_EXPORT_HEADER}
        DESTINATION ${SOREVAN_INSTALL_INCLUDEDIR}/${target})
endfunction()

# sorevan_add_plugin(<target> NAMESPACE <ns> [ROOT <dir>] [NO_INSTALL] SOURCES ...)
# A Qt plugin module placed below <root>/<ns>/ in the build tree, so that a
# program whose library paths include <root> finds it by namespace.
function(sorevan_add_plugin target)
    cmake_parse_arguments(ARG "NO_INSTALL" "NAMESPACE;ROOT" "SOURCES" ${ARGN})
    if(NOT ARG_ROOT)
        set(ARG_ROOT ${SOREVAN_BUILD_PLUGIN_DIR})
    endif()
    add_library(${target} MODULE ${ARG_SOURCES})
    # Installed plugins find the framework's libraries relative to themselves.
    file(RELATIVE_PATH _libdir_from_plugin
        "${CMAKE_INSTALL_PREFIX}/${SOREVAN_INSTALL_PLUGINDIR}/${ARG_NAMESPACE}"
        "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${ARG_ROOT}/${ARG_NAMESPACE}
        INSTALL_RPATH "$ORIGIN/${_libdir_from_plugin}")
    if(NOT ARG_NO_INSTALL)
        install(TARGETS ${target} LIBRARY DESTINATION ${SOREVAN_INSTALL_PLUGINDIR}/${ARG_NAMESPACE})
    endif()
endfunction()

# sorevan_add_test(<name> SOURCES ... LIBRARIES ...)
function(sorevan_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    target_compile_definitions(${name} PRIVATE
        SOREVAN_TEST_PLUGIN_ROOT="${SOREVAN_TEST_PLUGIN_ROOT}"
        SOREVAN_BUILD_PLUGIN_DIR="${SOREVAN_BUILD_PLUGIN_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
