/*
 * POSIX versions of the environment helpers: setenv with an overwrite flag of 1, so an existing
 * value is replaced, and unsetenv for removal.
 */
#include <cstdlib>

#include "environment.hpp"

namespace orvanta::test {

void set_environment_variable(std::string_view name, std::optional<std::string_view> value) {
    if (value) {
        ::setenv(std::string(name).c_str(), std::string(*value).c_str(), 1);
    } else {
        ::unsetenv(std::string(name).c_str());
    }
}

void set_environment_variable_to_invalid_text(std::string_view name) {
    ::setenv(std::string(name).c_str(), "/tmp/\xFF", 1);
}

}  // namespace orvanta::test
