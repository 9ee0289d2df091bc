#pragma once

#include <string_view>

namespace orvanta {

// The one SHA-256 digest (64 lowercase hexadecimal characters) whose program `start` may
// launch. Fixed when the service is built; read from no file, registry value or request.
std::string_view allowed_digest();

}  // namespace orvanta
