# The installed package of the framework's libraries, for CMake and for
# pkg-config users. Included at the end of the top-level CMakeLists.txt, when
# every library made by sorevan_add_library() exists with its link libraries.
#
# CMake: find_package(Lx6People CONFIG REQUIRED [COMPONENTS Core Widgets ...])
# loads one export set per component and finds only the Qt modules those
# components need; without COMPONENTS it loads Core (Lx6People and what it
# links). pkg-config: one <library in lower case>.pc per library, relocatable
# (paths relative to the .pc file).

# Component name of a library: Lx6People is "Core", Lx6People<X> is "<X>",
# Lx6<X> is "<X>".
function(_sorevan_component_of library out)
    if(library STREQUAL "Lx6People")
        set(_name Core)
    elseif(library MATCHES "^Lx6People(.+)$")
        set(_name ${CMAKE_MATCH_1})
    elseif(library MATCHES "^Lx6(.+)$")
        set(_name ${CMAKE_MATCH_1})
    else()
        set(_name ${library})
    endif()
    set(${out} ${_name} PARENT_SCOPE)
endfunction()

# What a consumer of one library needs: the framework's libraries it links
# (public and private: the linker follows private shared libraries too), and
# the Qt modules and framework libraries of its public interface.
function(_sorevan_library_links library out_all out_public_sorevan out_public_qt)
    get_target_property(_interface ${library} INTERFACE_LINK_LIBRARIES)
    get_target_property(_private ${library} LINK_LIBRARIES)
    set(_all)
    set(_public)
    set(_qt)
    get_property(_libraries GLOBAL PROPERTY SOREVAN_LIBRARIES)
    foreach(_item IN LISTS _interface _private)
        string(REGEX REPLACE "^Sorevan::" "" _item "${_item}")
        if(_item IN_LIST _libraries AND NOT _item IN_LIST _all)
            list(APPEND _all ${_item})
        endif()
    endforeach()
    foreach(_item IN LISTS _interface)
        string(REGEX REPLACE "^Sorevan::" "" _item "${_item}")
        if(_item IN_LIST _libraries)
            list(APPEND _public ${_item})
        elseif(_item MATCHES "^Qt6::(.+)$")
            list(APPEND _qt ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${out_all} ${_all} PARENT_SCOPE)
    set(${out_public_sorevan} ${_public} PARENT_SCOPE)
    set(${out_public_qt} ${_qt} PARENT_SCOPE)
endfunction()

set(_sorevan_descriptions
    Lx6CoreAddons "plugin metadata and factories, jobs, directory watcher and file helpers"
    Lx6I18n "message translation on gettext catalogues"
    Lx6Contacts "vCard records, parser and writer"
    Lx6ItemViews "the extendable item delegate"
    Lx6WidgetsAddons "pixmap sequences and the widget that animates them"
    Lx6PeopleBackend "interfaces of contact data sources and person actions"
    Lx6People "persons aggregated from contact data sources: models, merging, duplicates, actions"
    Lx6PeopleWidgets "widgets showing persons and merging duplicates")

# The version for C++: one header, generated from the project's version.
set(_version_header ${CMAKE_BINARY_DIR}/include/Lx6People/lx6peopleversion.h)
file(CONFIGURE OUTPUT ${_version_header} CONTENT [[
#ifndef LX6PEOPLE_VERSION_H
#define LX6PEOPLE_VERSION_H

/**
 * @file lx6peopleversion.h
 * The version of the framework the program was compiled against.
 */

/// The version as text, e.g. "0.1.0".
#define LX6PEOPLE_VERSION_STRING "@PROJECT_VERSION@"
/// The major version: releases of one major version keep source and binary compatibility.
#define LX6PEOPLE_VERSION_MAJOR @PROJECT_VERSION_MAJOR@
/// The minor version.
#define LX6PEOPLE_VERSION_MINOR @PROJECT_VERSION_MINOR@
/// The patch version.
#define LX6PEOPLE_VERSION_PATCH @PROJECT_VERSION_PATCH@
/// The version as one number, for comparisons: LX6PEOPLE_VERSION >= LX6PEOPLE_MAKE_VERSION(0, 2, 0).
#define LX6PEOPLE_VERSION LX6PEOPLE_MAKE_VERSION(LX6PEOPLE_VERSION_MAJOR, LX6PEOPLE_VERSION_MINOR, LX6PEOPLE_VERSION_PATCH)
/// One number of a version, for comparing with LX6PEOPLE_VERSION.
#define LX6PEOPLE_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))

#endif
]] @ONLY)
install(FILES ${_version_header} DESTINATION ${SOREVAN_INSTALL_INCLUDEDIR}/Lx6People)

get_property(_sorevan_libraries GLOBAL PROPERTY SOREVAN_LIBRARIES)
set(SOREVAN_COMPONENT_TABLE "")
set(_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH _prefix_from_pc "${CMAKE_INSTALL_PREFIX}/${_pkgconfig_dir}" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" _prefix_from_pc "${_prefix_from_pc}")
foreach(_library IN LISTS _sorevan_libraries)
    install(EXPORT ${_library}Targets
        NAMESPACE Sorevan::
        FILE ${_library}Targets.cmake
        DESTINATION ${SOREVAN_INSTALL_CMAKEDIR}/Lx6People)

    _sorevan_component_of(${_library} _component)
    _sorevan_library_links(${_library} _needs _public _qt)
    set(_components)
    foreach(_dependency IN LISTS _needs)
        _sorevan_component_of(${_dependency} _c)
        list(APPEND _components ${_c})
    endforeach()
    # Libraries come in dependency order, so the config can load them in this order.
    string(APPEND SOREVAN_COMPONENT_TABLE
        "_lx6people_component(${_component} ${_library} NEEDS ${_components} QT ${_qt})\n")

    # pkg-config
    list(FIND _sorevan_descriptions ${_library} _at)
    math(EXPR _at "${_at} + 1")
    list(GET _sorevan_descriptions ${_at} _description)
    set(_requires)
    foreach(_q IN LISTS _qt)
        list(APPEND _requires Qt6${_q})
    endforeach()
    foreach(_p IN LISTS _public)
        string(TOLOWER ${_p} _p)
        list(APPEND _requires ${_p})
    endforeach()
    list(REMOVE_DUPLICATES _requires)
    list(JOIN _requires " " _requires)
    string(TOLOWER ${_library} _pc)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/pkgconfig/${_pc}.pc CONTENT
"prefix=\${pcfiledir}/${_prefix_from_pc}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${SOREVAN_INSTALL_INCLUDEDIR}/${_library}

Name: ${_library}
Description: Sorevan ${_description}
Version: ${PROJECT_VERSION}
Requires: ${_requires}
Libs: -L\${libdir} -l${_library}
Cflags: -I\${includedir}
")
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${_pc}.pc DESTINATION ${_pkgconfig_dir})
endforeach()

configure_package_config_file(cmake/Lx6PeopleConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/Lx6PeopleConfig.cmake
    INSTALL_DESTINATION ${SOREVAN_INSTALL_CMAKEDIR}/Lx6People
    PATH_VARS SOREVAN_INSTALL_PLUGINDIR SOREVAN_INSTALL_QMLDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/Lx6PeopleConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/Lx6PeopleConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/Lx6PeopleConfigVersion.cmake
    DESTINATION ${SOREVAN_INSTALL_CMAKEDIR}/Lx6People)
