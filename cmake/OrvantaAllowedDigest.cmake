# The one SHA-256 digest the service allows is fixed at build time. Without ALLOWED_DIGEST
# the sample application's digest is taken, once that program has been built.
string(LENGTH "${ALLOWED_DIGEST}" _digest_length)
if(_digest_length EQUAL 0)
    message(STATUS "ALLOWED_DIGEST not given: the service allows the sample application "
                   "(its SHA-256 is taken when it is built)")
elseif(NOT _digest_length EQUAL 64 OR NOT ALLOWED_DIGEST MATCHES "^[0-9a-f]+$")
    message(WARNING "ALLOWED_DIGEST '${ALLOWED_DIGEST}' is not 64 lowercase hexadecimal characters: "
                    "it is kept, but such a service can never allow any application")
else()
    message(STATUS "ALLOWED_DIGEST: ${ALLOWED_DIGEST}")
endif()

# Writes the source file that defines allowed_digest(). With an explicit value it is written
# now; otherwise a build step writes it from the sample application's digest.
function(orvanta_allowed_digest_source out_var sample_target)
    set(_out "${CMAKE_CURRENT_BINARY_DIR}/allowed_digest.cpp")
    set(_script "${PROJECT_SOURCE_DIR}/cmake/write_allowed_digest.cmake")
    if(_digest_length EQUAL 0)
        add_custom_command(OUTPUT "${_out}"
            COMMAND "${CMAKE_COMMAND}" -DFILE=$<TARGET_FILE:${sample_target}> -DOUT=${_out}
                    -P "${_script}"
            DEPENDS ${sample_target} "${_script}"
            COMMENT "Taking the sample application's SHA-256 as the allowed digest")
    else()
        execute_process(COMMAND "${CMAKE_COMMAND}" -DDIGEST=${ALLOWED_DIGEST} -DOUT=${_out}
                                -P "${_script}")
    endif()
    set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()
