#include <fstream>
#include <string>

#include "process_probe.hpp"

namespace orvanta::test {

bool process_running(unsigned long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const std::size_t name_end = text.rfind(')');
    return name_end != std::string::npos && name_end + 2 < text.size() &&
           text[name_end + 2] != 'Z' && text[name_end + 2] != 'X';
}

}  // namespace orvanta::test
