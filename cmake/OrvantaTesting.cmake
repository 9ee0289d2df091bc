# Test registration. Natively every GoogleTest case is its own ctest test; under Wine each
# process start costs seconds, so a cross-built test program is one ctest test (GoogleTest
# still reports each case in the output).
include(GoogleTest)
enable_testing()

function(orvanta_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE orvanta_options orvanta_test_support ${T_LIBS} gmock gtest_main)
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "wine;${T_LABELS}" TIMEOUT 600)
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS native TIMEOUT 120)
        if(T_LABELS)
            # The discovery hands its properties on flattened, so a list of labels would reach
            # ctest as loose words: a file that ctest reads after the discovered tests sets it.
            set(_labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
            file(WRITE "${_labels_file}"
                "foreach(_test IN LISTS ${name}_TESTS)\n"
                "    set_tests_properties(\"\${_test}\" PROPERTIES LABELS \"native;${T_LABELS}\")\n"
                "endforeach()\n")
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labels_file}")
        endif()
    endif()
endfunction()
