# Boost (headers from Debian's libboost1.81-dev), GoogleTest (built from Debian's sources),
# OpenSSL's libcrypto for hashing on Linux.

# The cross compiler must see Boost without seeing the rest of the host's /usr/include:
# a folder in the build tree holds nothing but a link to the boost headers.
set(ORVANTA_BOOST_ROOT "/usr/include/boost" CACHE PATH "Boost 1.81 header folder")
if(NOT EXISTS "${ORVANTA_BOOST_ROOT}/version.hpp")
    message(FATAL_ERROR "Boost headers not found at ${ORVANTA_BOOST_ROOT} (apt-get install libboost1.81-dev)")
endif()
file(STRINGS "${ORVANTA_BOOST_ROOT}/version.hpp" _boost_version REGEX "define BOOST_LIB_VERSION")
if(NOT _boost_version MATCHES "\"1_81\"")
    message(FATAL_ERROR "Boost 1.81 expected at ${ORVANTA_BOOST_ROOT}, found ${_boost_version}")
endif()
set(_boost_link_dir "${CMAKE_BINARY_DIR}/boost-include")
file(MAKE_DIRECTORY "${_boost_link_dir}")
file(CREATE_LINK "${ORVANTA_BOOST_ROOT}" "${_boost_link_dir}/boost" SYMBOLIC)

add_library(orvanta_boost INTERFACE)
target_include_directories(orvanta_boost SYSTEM INTERFACE "${_boost_link_dir}")
# Asio and Beast are compiled once, in one translation unit, instead of in every user.
target_compile_definitions(orvanta_boost INTERFACE
    BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION
    BOOST_ASIO_NO_DEPRECATED BOOST_JSON_NO_LIB BOOST_SYSTEM_NO_LIB BOOST_ALL_NO_LIB)
if(WIN32)
    target_link_libraries(orvanta_boost INTERFACE ws2_32 mswsock)
else()
    find_package(Threads REQUIRED)
    target_link_libraries(orvanta_boost INTERFACE Threads::Threads)
endif()

set(ORVANTA_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory("${ORVANTA_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

if(NOT WIN32)
    find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
endif()
