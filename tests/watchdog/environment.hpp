#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::test {

// Sets (or, given nothing, removes) a variable of this process's environment, where the
// platform's environment_variable reads it.
void set_environment_variable(std::string_view name, std::optional<std::string_view> value);

// A value that is not valid Unicode in the platform's own encoding.
void set_environment_variable_to_invalid_text(std::string_view name);

// Puts the variable back as it was when the guard was made.
class EnvironmentVariableGuard {
  public:
    explicit EnvironmentVariableGuard(std::string name);
    EnvironmentVariableGuard(const EnvironmentVariableGuard&) = delete;
    EnvironmentVariableGuard& operator=(const EnvironmentVariableGuard&) = delete;
    ~EnvironmentVariableGuard();

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace orvanta::test
