#include "sample.hpp"

int main(int argc, char** argv) { return run_sample(std::vector<std::string>(argv, argv + argc)); }
