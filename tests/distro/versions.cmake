# cmake -DVERSION=x.y.z -DPROGRAMS=a;b;c -P versions.cmake
foreach(program ${PROGRAMS})
    get_filename_component(name ${program} NAME)
    execute_process(COMMAND ${program} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "${name} ${VERSION}\n")
        message(FATAL_ERROR "${name} --version: status ${rc}, printed \"${out}\" (expected \"${name} ${VERSION}\")\n${err}")
    endif()
endforeach()
