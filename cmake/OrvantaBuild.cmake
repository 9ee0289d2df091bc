# Compiler settings shared by every target of the project.
add_library(orvanta_options INTERFACE)
target_compile_options(orvanta_options INTERFACE -Wall -Wextra -Wpedantic)

if(WIN32)
    target_compile_definitions(orvanta_options INTERFACE
        _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
    # One self-contained executable: no libstdc++, libgcc or winpthread DLLs beside it.
    target_link_options(orvanta_options INTERFACE -static)
endif()

if(ORVANTA_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
    target_compile_options(orvanta_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
        # GCC's flow analysis under the sanitizers reports false positives inside Boost.
        -Wno-maybe-uninitialized)
    target_link_options(orvanta_options INTERFACE -fsanitize=address,undefined)
endif()
