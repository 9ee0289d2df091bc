/*
 * Reads the owner marker file and turns its JSON into a validated OwnerMarker. read_marker gets
 * the path from ProgramData, reads the whole file and passes the bytes to parse_marker.
 * parse_marker checks the UTF-8, then has parse_raw_marker drive a Boost.JSON basic_parser whose
 * event handler fills a RawMarker. It then demands schema version 1, a port from 1 to 65535, every
 * text field present, and a time stamp that parse_set_at accepts. Any failed step gives an empty
 * optional. remove_marker deletes the same path and counts a missing file as success.
 */
#include "watchdog/owner_marker.hpp"

#include <array>
#include <limits>

#include <boost/json/basic_parser_impl.hpp>

#include "platform/files.hpp"
#include "platform/utf.hpp"

namespace orvanta {
namespace {

// Builds a RawMarker straight from the parser's events. Only values directly inside the top
// object or array are looked at; anything nested deeper belongs to an ignored key.
class RawMarkerHandler {
  public:
    // Minus one converts to the largest size_t, so the parser puts no length limit on arrays,
    // objects, strings or keys.
    static constexpr std::size_t max_array_size = -1;
    static constexpr std::size_t max_object_size = -1;
    static constexpr std::size_t max_string_size = -1;
    static constexpr std::size_t max_key_size = -1;

    // Filled field by field as values arrive. A field whose value is null or absent stays empty,
    // and parse_marker decides whether the record is complete.
    RawMarker marker;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }

    bool on_object_begin(boost::system::error_code& ec) {
        // Records the form of the top value. A scalar at the top reaches a scalar handler at depth
        // 0 and fails there.
        if (depth_ == 0) top_is_object_ = true;
        return enter(ec);
    }
    bool on_object_end(std::size_t, boost::system::error_code&) {
        --depth_;
        return true;
    }
    bool on_array_begin(boost::system::error_code& ec) { return enter(ec); }
    bool on_array_end(std::size_t size, boost::system::error_code& ec) {
        --depth_;
        // The array form must hold exactly FIELD_COUNT elements, so arrays of four or of six
        // values both fail here.
        if (depth_ == 0 && !top_is_object_ && size != FIELD_COUNT) return fail(ec);
        return true;
    }

    bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        // Keys can arrive in several parts. Only keys of the top object are collected; keys inside
        // ignored values are dropped.
        if (depth_ == 1) key_.append(part.data(), part.size());
        return true;
    }
    bool on_key(boost::json::string_view part, std::size_t, boost::system::error_code& ec) {
        if (depth_ != 1) return true;
        key_.append(part.data(), part.size());
        field_ = IGNORED;
        for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
            // The comparison with the five names is exact and case-sensitive. An unknown key
            // leaves field_ at IGNORED, so its value is skipped.
            if (key_ == FIELD_NAMES[i]) field_ = i;
        }
        key_.clear();
        if (field_ == IGNORED) return true;
        // A known key given twice makes the whole document invalid rather than letting the later
        // value win.
        if (seen_[field_]) return fail(ec);
        seen_[field_] = true;
        return true;
    }

    bool on_string_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (depth_ == 1) text_.append(part.data(), part.size());
        return true;
    }
    bool on_string(boost::json::string_view part, std::size_t, boost::system::error_code& ec) {
        // Depth 0 means the top value is itself a string, which fails. Deeper strings belong to an
        // ignored value and are accepted.
        if (depth_ != 1) return depth_ > 1 || fail(ec);
        text_.append(part.data(), part.size());
        std::string text = std::move(text_);
        text_.clear();
        // In the array form the position decides the field. A string in the first or third place,
        // which hold integers, falls to default and fails.
        switch (take_field(ec)) {
            case IGNORED:
                return true;
            case HOST:
                marker.host = std::move(text);
                return true;
            case PROXY_SERVER:
                marker.proxy_server = std::move(text);
                return true;
            case SET_AT:
                marker.set_at = std::move(text);
                return true;
            default:
                return fail(ec);
        }
    }

    bool on_number_part(boost::json::string_view, boost::system::error_code&) { return true; }
    bool on_int64(std::int64_t value, boost::json::string_view, boost::system::error_code& ec) {
        if (depth_ != 1) return depth_ > 1 || fail(ec);
        switch (take_field(ec)) {
            case IGNORED:
                return true;
            case SCHEMA_VERSION:
                marker.schema_version = value;
                return true;
            case PORT:
                marker.port = value;
                return true;
            default:
                return fail(ec);
        }
    }
    // Above the signed 64-bit range, or with a fraction or an exponent: no integer.
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::system::error_code& ec) {
        return scalar_of_other_type(ec);
    }
    bool on_double(double, boost::json::string_view, boost::system::error_code& ec) {
        return scalar_of_other_type(ec);
    }
    bool on_bool(bool, boost::system::error_code& ec) { return scalar_of_other_type(ec); }
    bool on_null(boost::system::error_code& ec) {
        if (depth_ != 1) return depth_ > 1 || fail(ec);
        // Consumes the key's field or the array position without setting anything, so null reads
        // the same as an absent key.
        take_field(ec);
        return true;
    }

    bool on_comment_part(boost::json::string_view, boost::system::error_code& ec) {
        // Any comment in the text fails the whole parse.
        return fail(ec);
    }
    bool on_comment(boost::json::string_view, boost::system::error_code& ec) { return fail(ec); }

  private:
    enum Field : std::size_t { SCHEMA_VERSION, HOST, PORT, PROXY_SERVER, SET_AT, FIELD_COUNT };
    static constexpr std::size_t IGNORED = FIELD_COUNT;
    static constexpr std::array<std::string_view, FIELD_COUNT> FIELD_NAMES = {
        "schema_version", "host", "port", "proxy_server", "set_at"};

    static bool fail(boost::system::error_code& ec) {
        ec = boost::json::error::syntax;
        return false;
    }

    // A container is acceptable only as the top value or inside an ignored key's value.
    bool enter(boost::system::error_code& ec) {
        // A container is refused as the value of a known key or at any array position below
        // FIELD_COUNT. One under an ignored key only raises depth_, so its contents are skipped.
        if (depth_ == 1 && take_field(ec) != IGNORED) return fail(ec);
        ++depth_;
        return true;
    }

    // The field the value at depth 1 fills: the key just read, or the array position.
    std::size_t take_field(boost::system::error_code&) {
        if (top_is_object_) return field_;
        return element_++;  // a sixth element is refused by the array's end
    }

    bool scalar_of_other_type(boost::system::error_code& ec) {
        if (depth_ != 1) return depth_ > 1 || fail(ec);
        // A bool, a fraction or a large unsigned number is accepted only where the field is
        // ignored.
        return take_field(ec) == IGNORED || fail(ec);
    }

    std::size_t depth_ = 0;
    bool top_is_object_ = false;
    std::size_t field_ = IGNORED;
    std::size_t element_ = 0;
    std::array<bool, FIELD_COUNT> seen_{};
    std::string key_;
    std::string text_;
};

bool is_drive_alone(std::string_view text) {
    return text.size() == 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

void join_path_component(std::string& path, std::string_view component) {
    // Example: "C:\ProgramData" gives "C:\ProgramData\Orvanta". A trailing slash or backslash gets
    // no extra separator, and neither does a bare drive, so "C:" gives "C:Orvanta".
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && !is_drive_alone(path)) {
        path.push_back('\\');
    }
    path.append(component);
}

}  // namespace

std::optional<std::string> marker_path() {
    const auto program_data = environment_variable("ProgramData");
    // An empty value is refused too; joining onto it would give the relative path
    // "Orvanta\proxy_owner.json".
    if (!program_data || program_data->empty()) return std::nullopt;
    return marker_path_under(*program_data);
}

std::string marker_path_under(std::string_view program_data) {
    std::string path(program_data);
    join_path_component(path, "Orvanta");
    join_path_component(path, "proxy_owner.json");
    return path;
}

std::optional<OwnerMarker> read_marker() {
    const auto path = marker_path();
    if (!path) return std::nullopt;
    const auto contents = read_whole_file(*path);
    if (!contents) return std::nullopt;
    return parse_marker(*contents);
}

std::optional<OwnerMarker> parse_marker(std::string_view file_bytes) {
    if (!is_valid_utf8(file_bytes)) return std::nullopt;
    const auto raw = parse_raw_marker(file_bytes);
    // The comparison with 1 also fails when schema_version is absent, because an empty optional is
    // unequal to any value.
    if (!raw || raw->schema_version != 1 || !raw->host || !raw->port || *raw->port < 1 ||
        *raw->port > 65535 || !raw->proxy_server || !raw->set_at) {
        return std::nullopt;
    }
    const auto set_at_ms = parse_set_at(*raw->set_at);
    if (!set_at_ms) return std::nullopt;
    // The port check above keeps the value within the uint16_t range, so the cast does not change
    // it.
    return OwnerMarker{*set_at_ms, *raw->host, *raw->proxy_server,
                       static_cast<std::uint16_t>(*raw->port)};
}

boost::system::result<void, OsError> remove_marker() {
    const auto path = marker_path();
    if (!path) return {};
    const auto removed = remove_file(*path);
    // A file that is already gone counts as removed. Any other error is returned to the caller.
    if (!removed && !is_not_found_error(removed.error())) return removed.error();
    return {};
}

std::optional<RawMarker> parse_raw_marker(std::string_view text) {
    boost::json::parse_options options;
    // Ignored values may nest as deeply as JSON allows; the parser's stack is on the heap.
    options.max_depth = std::numeric_limits<std::size_t>::max();
    boost::json::basic_parser<RawMarkerHandler> parser(options);
    boost::system::error_code ec;
    // Passing false tells the parser the text is complete, so a truncated document is an error. A
    // used count below the text's size means bytes were left after the value, and done() confirms
    // that a whole value was read.
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (ec || used != text.size() || !parser.done()) return std::nullopt;
    return std::move(parser.handler().marker);
}

}  // namespace orvanta
