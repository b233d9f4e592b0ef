# cmake -DBUILD_DIR=... -DWORK_DIR=... -DQML_DIR=<qml dir below the prefix>
#       -DTEST_RUNNER=... -DTEST_DIR=... -P installed_module.cmake
# Installs the build into a temporary prefix and runs QML test cases against
# the installed module only: its plugin, the libraries and the vCard plugin
# it reaches must all be found from the prefix.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(data ${WORK_DIR}/data)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed (${rc}):\n${err}")
endif()
foreach(_file qmldir Lx6PeopleDeclarative.qmltypes libqml_org_xol_people_Lx6PeopleDeclarative.so)
    if(NOT EXISTS ${prefix}/${QML_DIR}/org/xol/people/${_file})
        message(FATAL_ERROR "not installed: ${QML_DIR}/org/xol/people/${_file}")
    endif()
endforeach()

# One contact with a 4 x 4 photo.
file(MAKE_DIRECTORY ${data}/sorevanvcard)
file(WRITE ${data}/sorevanvcard/ada.vcf
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Installed\r\n"
    "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGNQaDgARwzEcQAyUhYB52C8wAAAAABJRU5ErkJggg==\r\n"
    "END:VCARD\r\n")

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${data} QT_PLUGIN_PATH= QML_IMPORT_PATH= QT_QPA_PLATFORM=offscreen
        ${TEST_RUNNER} -import ${prefix}/${QML_DIR} -input ${TEST_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed module failed its test cases (${rc}):\n${out}\n${err}")
endif()
message(STATUS "${out}")
