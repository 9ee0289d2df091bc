#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "sample.hpp"

unsigned long current_process_id() {
    return GetCurrentProcessId();
}

// wmain receives the arguments exactly as the command line was split into them.
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? size - 1 : 0, '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(arg);
    }
    return run_sample(args);
}
