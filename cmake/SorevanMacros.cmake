# Build helpers shared by every library, plugin, test and tool of the project.
set(SOREVAN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Internals that tests and benchmarks link (classes marked <BASE>_TEST_EXPORT)
# are exported from the libraries only in builds that contain those programs.
if(BUILD_TESTING OR SOREVAN_BENCHMARKS OR SOREVAN_FUZZ)
    set(SOREVAN_TEST_EXPORTS ON)
else()
    set(SOREVAN_TEST_EXPORTS OFF)
endif()

# sorevan_add_library(<target> [EXPORT_HEADER <file name>] [EXPORT_BASE <macro prefix>]
#                     [HEADERS <public headers>...] [SOURCES <sources and private headers>...])
# A versioned shared library and its exported CMake target Sorevan::<target>.
# The export header (default <target in lower case>_export.h) defines
# <EXPORT_BASE>_EXPORT (default: <target in upper case>) and <EXPORT_BASE>_TEST_EXPORT,
# which exports an internal class only from builds with tests or benchmarks.
# Consumers see only the public headers: the build tree forwards them from
# <build>/include/<target>/, and the installation puts them flat under
# include/Sorevan/<target>/. Private headers (*_p.h) stay in the source folders,
# which are on the include path of the library itself and of the test-only
# interface target <target>Internals.
# More files, from other folders, come in through sorevan_target_sources().
function(sorevan_add_library target)
    cmake_parse_arguments(ARG "" "EXPORT_HEADER;EXPORT_BASE" "HEADERS;SOURCES" ${ARGN})
    add_library(${target} SHARED)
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
    set(_public_dir ${CMAKE_BINARY_DIR}/include/${target})
    if(SOREVAN_TEST_EXPORTS)
        set(_test_export "#define ${ARG_EXPORT_BASE}_TEST_EXPORT ${ARG_EXPORT_BASE}_EXPORT")
    else()
        set(_test_export "#define ${ARG_EXPORT_BASE}_TEST_EXPORT")
    endif()
    generate_export_header(${target}
        BASE_NAME ${ARG_EXPORT_BASE}
        EXPORT_FILE_NAME ${_public_dir}/${ARG_EXPORT_HEADER}
        CUSTOM_CONTENT_FROM_VARIABLE _test_export)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${_public_dir}>
        $<INSTALL_INTERFACE:${SOREVAN_INSTALL_INCLUDEDIR}/${target}>)
    set_target_properties(${target} PROPERTIES SOREVAN_PUBLIC_INCLUDE_DIR ${_public_dir})

    add_library(${target}Internals INTERFACE)
    target_link_libraries(${target}Internals INTERFACE ${target})

    # One export set per library, so the package configuration can load each
    # as a component of its own (a core-only consumer needs no Qt Widgets).
    set_property(GLOBAL APPEND PROPERTY SOREVAN_LIBRARIES ${target})
    install(TARGETS ${target} EXPORT ${target}Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES ${_public_dir}/${ARG_EXPORT_HEADER}
        DESTINATION ${SOREVAN_INSTALL_INCLUDEDIR}/${target})
    sorevan_target_sources(${target} HEADERS ${ARG_HEADERS} SOURCES ${ARG_SOURCES})
endfunction()

# sorevan_target_sources(<target> [HEADERS <public headers>...] [SOURCES <sources and private headers>...])
# Adds files of the current source folder to a library made by sorevan_add_library():
# HEADERS become public (forwarded and installed), SOURCES stay private. The
# folder joins the include path of the library and of <target>Internals.
function(sorevan_target_sources target)
    cmake_parse_arguments(ARG "" "" "HEADERS;SOURCES" ${ARGN})
    target_sources(${target} PRIVATE ${ARG_SOURCES} ${ARG_HEADERS})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_include_directories(${target}Internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    get_target_property(_public_dir ${target} SOREVAN_PUBLIC_INCLUDE_DIR)
    foreach(_header ${ARG_HEADERS})
        get_filename_component(_path ${_header} ABSOLUTE)
        get_filename_component(_name ${_header} NAME)
        file(CONFIGURE OUTPUT ${_public_dir}/${_name} CONTENT "#include \"${_path}\"\n")
    endforeach()
    install(FILES ${ARG_HEADERS} DESTINATION ${SOREVAN_INSTALL_INCLUDEDIR}/${target})
    # The API reference is made from exactly these headers.
    foreach(_header ${ARG_HEADERS})
        get_filename_component(_path ${_header} ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY SOREVAN_PUBLIC_HEADERS ${_path})
    endforeach()
endfunction()

# sorevan_add_plugin(<target> NAMESPACE <namespace> [ROOT <dir>] [NO_INSTALL] SOURCES <sources>...)
# A Qt plugin module placed below <dir>/<namespace>/ in the build tree (default
# <dir>: the build's plugin directory), so that a program whose library paths
# include <dir> finds it by namespace. Installed below the plugin directory
# unless NO_INSTALL, with a run path to the installed libraries.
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

# sorevan_add_test(<name> SOURCES <sources>... [LIBRARIES <libraries>...])
# A Qt Test program run by ctest under the offscreen platform, told where the
# test-only plugins and the build's plugins are (SOREVAN_TEST_PLUGIN_ROOT,
# SOREVAN_BUILD_PLUGIN_DIR). Each test gets a home directory of its own in the
# build tree: Qt's test mode keeps its data below ~/.qttest, which tests running
# in parallel would otherwise share.
function(sorevan_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    target_compile_definitions(${name} PRIVATE
        SOREVAN_TEST_PLUGIN_ROOT="${SOREVAN_TEST_PLUGIN_ROOT}"
        SOREVAN_BUILD_PLUGIN_DIR="${SOREVAN_BUILD_PLUGIN_DIR}")
    set(_home ${CMAKE_BINARY_DIR}/testhome/${name})
    file(MAKE_DIRECTORY ${_home})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${_home}" TIMEOUT 300)
endfunction()

# sorevan_extract_messages(<domain> <sources>...)
# Adds <sources> to the message template <build>/po/<domain>.pot, which xgettext
# writes from the translatable strings of every source given for <domain>
# anywhere in the project, as part of the default build: i18n() and its
# relatives, Qt's tr() and translate() (programs reach the catalogues through
# VyTranslator), and in .qml files qsTr(). The catalogues po/<lang>/<domain>.po
# are compiled into <build>/locale/<lang>/LC_MESSAGES/<domain>.mo and
# installed; target po-update merges the template into them (msgmerge).
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
find_program(MSGMERGE_EXECUTABLE msgmerge REQUIRED)
# Every compiled catalogue; what needs them (the translation tests) depends on this.
add_custom_target(translations ALL)
function(sorevan_extract_messages domain)
    get_property(_known GLOBAL PROPERTY SOREVAN_MESSAGE_DOMAINS)
    if(NOT domain IN_LIST _known)
        set_property(GLOBAL APPEND PROPERTY SOREVAN_MESSAGE_DOMAINS ${domain})
        # The rule is written once every folder has added its sources. A deferred
        # call reads its arguments only when it runs, so the domain goes in as text.
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _sorevan_add_message_rule [[${domain}]])")
    endif()
    set_property(GLOBAL APPEND PROPERTY SOREVAN_MESSAGES_${domain} ${ARGN})
endfunction()

# sorevan_extract_target_messages(<domain> <target>)
# sorevan_extract_messages() over every C++ source file of <target> and the
# code uic generates from its forms (their texts go through tr2vyi18n).
function(sorevan_extract_target_messages domain target)
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_dir ${target} SOURCE_DIR)
    get_target_property(_bin ${target} BINARY_DIR)
    set(_files)
    foreach(_source ${_sources})
        if(_source MATCHES "\\.(cpp|qml)$")
            get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_dir})
            list(APPEND _files ${_path})
        elseif(_source MATCHES "\\.ui$")
            get_filename_component(_form ${_source} NAME_WE)
            list(APPEND _files ${_bin}/${target}_autogen/include/ui_${_form}.h)
            set_property(GLOBAL APPEND PROPERTY SOREVAN_MESSAGE_DEPENDS_${domain} ${target}_autogen)
        endif()
    endforeach()
    sorevan_extract_messages(${domain} ${_files})
endfunction()

function(_sorevan_add_message_rule domain)
    get_property(_files GLOBAL PROPERTY SOREVAN_MESSAGES_${domain})
    get_property(_targets GLOBAL PROPERTY SOREVAN_MESSAGE_DEPENDS_${domain})
    list(REMOVE_DUPLICATES _files)
    set(_pot ${CMAKE_BINARY_DIR}/po/${domain}.pot)
    # Generated form code has no rule of its own here; its target comes first.
    set(_depends)
    set(_cxx)
    set(_qml)
    set(_data)
    foreach(_file ${_files})
        if(NOT _file MATCHES "_autogen/")
            list(APPEND _depends ${_file})
        endif()
        if(_file MATCHES "\\.qml$")
            list(APPEND _qml ${_file})
        elseif(_file MATCHES "\\.(desktop|metainfo\\.xml)$")
            # Desktop entries and AppStream metadata: xgettext knows them by name.
            list(APPEND _data ${_file})
        else()
            list(APPEND _cxx ${_file})
        endif()
    endforeach()
    set(_commands)
    set(_join)
    if(_cxx)
        list(APPEND _commands COMMAND ${XGETTEXT_EXECUTABLE} --from-code=UTF-8 -C --qt --no-wrap --force-po --package-name=${domain}
                --keyword=i18n:1 --keyword=i18nc:1c,2 --keyword=i18np:1,2 --keyword=i18ncp:1c,2,3
                --keyword=vyi18nd:2 --keyword=vyi18ndc:2c,3 --keyword=vyi18ndp:2,3 --keyword=vyi18ndcp:2c,3,4
                --keyword=tr2vyi18n:1 --keyword=tr2vyi18n:1,2c
                --keyword=tr:1 --keyword=tr:1,2c --keyword=QT_TR_NOOP:1 --keyword=translate:2 --keyword=translate:2,3c
                --add-comments=i18n -o ${_pot} ${_cxx})
        set(_join -j)
    endif()
    if(_qml)
        list(APPEND _commands COMMAND ${XGETTEXT_EXECUTABLE} ${_join} --from-code=UTF-8 -L JavaScript --no-wrap --force-po --package-name=${domain}
                --keyword=qsTr:1 --keyword=qsTr:1,2c --keyword=qsTranslate:2 --keyword=qsTranslate:2,3c
                --add-comments=i18n -o ${_pot} ${_qml})
        set(_join -j)
    endif()
    if(_data)
        list(APPEND _commands COMMAND ${XGETTEXT_EXECUTABLE} ${_join} --from-code=UTF-8 --no-wrap --package-name=${domain}
                -o ${_pot} ${_data})
    endif()
    add_custom_command(OUTPUT ${_pot}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
        ${_commands}
        # Qt's "%n" texts become plural entries, and qsTr's empty disambiguation no context.
        COMMAND ${CMAKE_COMMAND} -DPOT=${_pot} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBUILD_DIR=${CMAKE_BINARY_DIR} -P ${SOREVAN_CMAKE_DIR}/SorevanPotFixup.cmake
        DEPENDS ${_depends} ${_targets} ${SOREVAN_CMAKE_DIR}/SorevanPotFixup.cmake
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "Extracting messages of ${domain}"
        VERBATIM)
    add_custom_target(pot-${domain} ALL DEPENDS ${_pot})
    if(_targets)
        add_dependencies(pot-${domain} ${_targets})
    endif()

    # The translations of the domain, one catalogue per language.
    file(GLOB _catalogues ${CMAKE_SOURCE_DIR}/po/*/${domain}.po)
    set(_mos)
    foreach(_po ${_catalogues})
        get_filename_component(_lang_dir ${_po} DIRECTORY)
        get_filename_component(_lang ${_lang_dir} NAME)
        set(_mo ${SOREVAN_BUILD_LOCALE_DIR}/${_lang}/LC_MESSAGES/${domain}.mo)
        add_custom_command(OUTPUT ${_mo}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${SOREVAN_BUILD_LOCALE_DIR}/${_lang}/LC_MESSAGES
            COMMAND ${MSGFMT_EXECUTABLE} --check -o ${_mo} ${_po}
            DEPENDS ${_po}
            COMMENT "Compiling the ${_lang} catalogue of ${domain}"
            VERBATIM)
        list(APPEND _mos ${_mo})
        install(FILES ${_mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${_lang}/LC_MESSAGES)
        if(NOT TARGET po-update)
            add_custom_target(po-update)
        endif()
        add_custom_target(po-update-${domain}-${_lang}
            COMMAND ${MSGMERGE_EXECUTABLE} --quiet --update --backup=none --no-wrap ${_po} ${_pot}
            DEPENDS ${_pot}
            COMMENT "Merging the new texts of ${domain} into ${_po}"
            VERBATIM)
        add_dependencies(po-update po-update-${domain}-${_lang})
    endforeach()
    if(_mos)
        add_custom_target(translations-${domain} ALL DEPENDS ${_mos})
        add_dependencies(translations translations-${domain})
    endif()
endfunction()
