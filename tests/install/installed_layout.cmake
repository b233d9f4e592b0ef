# cmake -DBUILD_DIR=... -DEXAMPLE_DIR=... -DWORK_DIR=... -P installed_layout.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(data ${WORK_DIR}/data)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/example -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_CXX_FLAGS=${EXAMPLE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXAMPLE_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)

file(MAKE_DIRECTORY ${data}/sorevanvcard)
file(WRITE ${data}/sorevanvcard/ada.vcf "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Installed\r\nEND:VCARD\r\n")
# Only the prefix's plugins can be found: the example lives outside the build tree.
run(${CMAKE_COMMAND} -E env XDG_DATA_HOME=${data} QT_PLUGIN_PATH= ${WORK_DIR}/example/listpersons)
if(NOT run_output MATCHES "Ada Installed\tvcard:/")
    message(FATAL_ERROR "the installed application did not list the contact:\n${run_output}")
endif()
set(listed "${run_output}")

# The examples of "Using it in your application", each built against the prefix.
foreach(example widgets-app qml-app datasource-plugin action-plugin)
    run(${CMAKE_COMMAND} -S ${EXAMPLE_DIR}/../${example} -B ${WORK_DIR}/${example} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
        "-DCMAKE_CXX_FLAGS=${EXAMPLE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXAMPLE_FLAGS}" "-DCMAKE_MODULE_LINKER_FLAGS=${EXAMPLE_FLAGS}")
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/${example})
endforeach()
# The example data source, found through the plugin path, serves its contacts
# beside the vCard source's.
run(${CMAKE_COMMAND} -E env XDG_DATA_HOME=${data} QT_PLUGIN_PATH=${WORK_DIR}/datasource-plugin/plugins ${WORK_DIR}/example/listpersons)
if(NOT run_output MATCHES "Grace Example\texample:/grace" OR NOT run_output MATCHES "Ada Installed\tvcard:/")
    message(FATAL_ERROR "with the example data source, the application listed:\n${run_output}")
endif()

# The CMake package: components, version, the paths it gives.
foreach(wanted "" "Core" "Widgets" "Backend;Contacts")
    set(widgets OFF)
    if(wanted MATCHES "Widgets")
        set(widgets ON)
    endif()
    string(MAKE_C_IDENTIFIER "consumer_${wanted}" dir)
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/${dir} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
        -DINSTALL_PREFIX=${prefix} "-DWANTED=${wanted}" -DEXPECTED_VERSION=${VERSION} -DEXPECT_WIDGETS=${widgets})
endforeach()
# An unknown component is an error, not an empty success.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer_bogus -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DINSTALL_PREFIX=${prefix} -DWANTED=Bogus -DEXPECTED_VERSION=${VERSION}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "Bogus")
    message(FATAL_ERROR "find_package(Lx6People COMPONENTS Bogus) did not fail naming it (${rc}):\n${err}")
endif()

# pkg-config: the same program compiled from the .pc files alone.
file(GLOB pcdirs LIST_DIRECTORIES true ${prefix}/lib/pkgconfig ${prefix}/lib/*/pkgconfig)
string(REPLACE ";" ":" pcpath "${pcdirs}")
set(ENV{PKG_CONFIG_PATH} "${pcpath}")
foreach(pc lx6coreaddons lx6i18n lx6contacts lx6itemviews lx6widgetsaddons lx6peoplebackend lx6people lx6peoplewidgets)
    run(pkg-config --exact-version=${VERSION} ${pc})
endforeach()
run(pkg-config --variable=libdir lx6people)
string(STRIP "${run_output}" pclibdir)
run(pkg-config --cflags --libs lx6people)
string(STRIP "${run_output}" pcflags)
separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
separate_arguments(exampleflags UNIX_COMMAND "${EXAMPLE_FLAGS}")
run(${CXX} -std=c++17 -fPIC ${exampleflags} ${EXAMPLE_DIR}/main.cpp ${pcflags} -Wl,-rpath,${pclibdir}
    -o ${WORK_DIR}/listpersons-pc)
run(${CMAKE_COMMAND} -E env XDG_DATA_HOME=${data} QT_PLUGIN_PATH= ${WORK_DIR}/listpersons-pc)
if(NOT run_output STREQUAL listed)
    message(FATAL_ERROR "built through pkg-config, the program listed:\n${run_output}\ninstead of\n${listed}")
endif()
message(STATUS "installed layout works:\n${listed}")
