// Times file_digest on one file: prints the seconds of each of `runs` digests, one a line, then
// the digest. With `runs` 1 it also serves to read the peak resident memory of one digest.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/hub/application.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: digest_bench <file> <runs>\n");
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    std::string digest;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        digest = orvanta::file_digest(argv[1]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (digest.empty()) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        std::printf("%.6f\n", took.count());
    }
    std::printf("%s\n", digest.c_str());
    return 0;
}
