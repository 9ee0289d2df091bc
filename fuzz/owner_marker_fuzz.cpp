// The marker reader on arbitrary file bytes. Besides not crashing: an accepted marker comes
// from well-formed JSON whose fields are the ones returned, with a usable port and time stamp.
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "watchdog/owner_marker.hpp"

namespace {

namespace json = boost::json;

void require(bool condition) {
    if (!condition) std::abort();
}

// The field at `key` of the object form or `index` of the array form.
const json::value& field(const json::value& value, std::string_view key, std::size_t index) {
    if (const json::array* array = value.if_array()) return (*array)[index];
    const json::value* found = value.as_object().if_contains(key);
    require(found != nullptr);
    return *found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto raw = orvanta::parse_raw_marker(bytes);
    const auto marker = orvanta::parse_marker(bytes);
    if (!marker) return 0;

    require(raw.has_value());
    require(marker->port >= 1 && raw->port == marker->port);
    require(raw->schema_version == 1);
    require(raw->host == marker->host && raw->proxy_server == marker->proxy_server);
    require(raw->set_at && orvanta::parse_set_at(*raw->set_at) == marker->set_at_ms);

    json::parse_options options;
    options.max_depth = 100000;
    json::error_code ec;
    const json::value value = json::parse(bytes, ec, {}, options);
    require(!ec);
    require(value.is_object() || (value.is_array() && value.as_array().size() == 5));
    require(field(value, "schema_version", 0).as_int64() == 1);
    require(field(value, "host", 1).as_string() == marker->host);
    require(field(value, "port", 2).as_int64() == marker->port);
    require(field(value, "proxy_server", 3).as_string() == marker->proxy_server);
    require(field(value, "set_at", 4).as_string() == *raw->set_at);
    return 0;
}
