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
message(STATUS "installed layout works:\n${run_output}")
