#pragma once

#include <boost/system/result.hpp>

#include <string>
#include <string_view>

namespace orvanta {

// The JSON body of `start`: either an object with the keys "path" and "arg" (other keys are
// skipped) or an array of exactly these two strings.
struct StartParams {
    std::string path;
    std::string arg;
};

// Reads the body. A fault is described as "<message> at line L column C": L counts from 1,
// C is the byte column on that line of the last byte read when the fault was found (0 when
// none was read on that line).
boost::system::result<StartParams, std::string> parse_start_params(std::string_view body);

}  // namespace orvanta
