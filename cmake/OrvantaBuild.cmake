# Compiler settings shared by every target of the project.
add_library(orvanta_options INTERFACE)
target_compile_options(orvanta_options INTERFACE -Wall -Wextra -Wpedantic)

if(WIN32)
    target_compile_definitions(orvanta_options INTERFACE
        _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
    # One self-contained executable: no libstdc++, libgcc or winpthread DLLs beside it.
    target_link_options(orvanta_options INTERFACE -static)
endif()

# ORVANTA_SANITIZE=thread builds the native tree with ThreadSanitizer instead. Its flags go to
# every target, GoogleTest included: synchronisation in code built without them is invisible to
# the race detector and shows up as false reports.
if(ORVANTA_SANITIZE STREQUAL "thread" AND NOT CMAKE_CROSSCOMPILING)
    # maybe-uninitialized: the same false positives inside Boost as under the other sanitizers.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=thread)
    # The race detector does not model stand-alone memory fences, which Asio places around
    # handler calls; its scheduler's mutex already orders those calls, so the fences can go.
    add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
elseif(ORVANTA_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
    target_compile_options(orvanta_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
        # GCC's flow analysis under the sanitizers reports false positives inside Boost.
        -Wno-maybe-uninitialized)
    target_link_options(orvanta_options INTERFACE -fsanitize=address,undefined)
endif()
