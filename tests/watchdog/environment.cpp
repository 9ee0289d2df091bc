/*
 * Saves a variable's value when the guard is made and writes it back, or removes the variable if
 * it was unset, when the guard is destroyed.
 */
#include "environment.hpp"

#include "platform/files.hpp"

namespace orvanta::test {

EnvironmentVariableGuard::EnvironmentVariableGuard(std::string name)
    : name_(std::move(name)), saved_(environment_variable(name_)) {}

EnvironmentVariableGuard::~EnvironmentVariableGuard() {
    set_environment_variable(name_, saved_);
}

}  // namespace orvanta::test
