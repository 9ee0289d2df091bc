// The `start` body reader on arbitrary bytes. Besides not crashing: an accepted body is JSON
// that holds exactly the two texts returned, and a refusal is UTF-8 text ending in a position
// that lies inside the body.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf.hpp"
#include "service/hub/start_params.hpp"

namespace {

namespace json = boost::json;

void require(bool condition) {
    if (!condition) std::abort();
}

std::size_t read_number(std::string_view text) {
    std::size_t value = 0;
    for (const char c : text) {
        require(c >= '0' && c <= '9');
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// "... at line L column C": L counts from 1 up to the body's line count, C at most the length
// of that line.
void check_fault(const std::string& message, std::string_view body) {
    require(orvanta::is_valid_utf8(message));
    const std::size_t at = message.rfind(" at line ");
    require(at != std::string::npos && at > 0);
    const std::string_view position = std::string_view(message).substr(at + 9);
    const std::size_t column_at = position.find(" column ");
    require(column_at != std::string_view::npos);
    const std::size_t line = read_number(position.substr(0, column_at));
    const std::size_t column = read_number(position.substr(column_at + 8));
    require(line >= 1);
    std::size_t line_start = 0;
    for (std::size_t i = 1; i < line; ++i) {
        line_start = body.find('\n', line_start);
        require(line_start != std::string_view::npos);
        ++line_start;
    }
    const std::size_t line_end = std::min(body.find('\n', line_start), body.size());
    require(column <= line_end - line_start);
}

void check_accepted(const orvanta::StartParams& params, std::string_view body) {
    json::parse_options options;
    options.max_depth = 1000;
    json::error_code ec;
    const json::value value = json::parse(body, ec, {}, options);
    require(!ec);
    if (const json::array* array = value.if_array()) {
        require(array->size() == 2 && (*array)[0].is_string() && (*array)[1].is_string());
        require((*array)[0].get_string() == params.path);
        require((*array)[1].get_string() == params.arg);
        return;
    }
    const json::object* object = value.if_object();
    require(object != nullptr);
    const json::value* path = object->if_contains("path");
    const json::value* arg = object->if_contains("arg");
    require(path && path->is_string() && path->get_string() == params.path);
    require(arg && arg->is_string() && arg->get_string() == params.arg);

    // What the reader accepted, written out again, reads back the same.
    const auto again = orvanta::parse_start_params(
        json::serialize(json::object{{"path", params.path}, {"arg", params.arg}}));
    require(again && again->path == params.path && again->arg == params.arg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto params = orvanta::parse_start_params(body);
    if (params) {
        check_accepted(*params, body);
    } else {
        check_fault(params.error(), body);
    }
    return 0;
}
