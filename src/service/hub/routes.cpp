/*
 * Dispatches control-API requests by the first path segment of their target and decides from Host
 * and Origin whether a request comes from this machine. Content-Type values are checked against
 * the media-type grammar, and the fixed error replies are built here. match returns a pointer into
 * the table's vector, so it stays valid only while that RouteTable lives.
 */
#include "service/hub/routes.hpp"

namespace orvanta {
namespace {

// HTTP token characters: ASCII letters and digits plus the listed punctuation. A byte above 0x7F
// is never one.
bool is_tchar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Only ASCII letters are folded, so the comparison does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Reads media-type syntax: token "/" token *( OWS ";" OWS [ token "=" ( token / quoted-string ) ]
// ).
class MediaTypeReader {
  public:
    explicit MediaTypeReader(std::string_view text) : text_(text) {}

    bool read(std::string_view& type, std::string_view& subtype) {
        skip_space();
        type = token();
        if (type.empty() || !take('/')) return false;
        subtype = token();
        if (subtype.empty()) return false;
        for (;;) {
            skip_space();
            if (at_end()) return true;
            if (!take(';')) return false;
            skip_space();
            // Empty parameters are accepted, as in "application/json;;charset=utf-8", and so is a
            // trailing ";".
            if (at_end() || peek() == ';') continue;
            if (token().empty() || !take('=')) return false;
            // A parameter needs a name, "=" and a quoted string or token: "charset=" with nothing
            // after it fails.
            if (!(take_quoted() || !token().empty())) return false;
        }
    }

  private:
    bool at_end() const { return pos_ == text_.size(); }
    char peek() const { return text_[pos_]; }
    bool take(char c) {
        if (at_end() || peek() != c) return false;
        ++pos_;
        return true;
    }
    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
    }
    std::string_view token() {
        const std::size_t begin = pos_;
        while (!at_end() && is_tchar(peek())) ++pos_;
        return text_.substr(begin, pos_ - begin);
    }
    bool take_quoted() {
        if (!take('"')) return false;
        while (!at_end()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            // A backslash escapes the next byte, even a quote; a backslash at the very end leaves
            // the string unclosed.
            if (c == '\\') {
                if (at_end()) return false;
                ++pos_;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// The query is cut first, then one slash: "/start/x?y=1" gives "start", while "/" and "?a/b" give
// an empty segment.
std::string_view first_path_segment(std::string_view target) {
    target = target.substr(0, target.find('?'));
    if (target.starts_with('/')) target.remove_prefix(1);
    return target.substr(0, target.find('/'));
}

const Route* RouteTable::match(std::string_view target) const {
    const std::string_view segment = first_path_segment(target);
    for (const Route& route : routes_) {
        // The comparison is exact and case-sensitive, and the first route with that name wins.
        if (route.name == segment) return &route;
    }
    return nullptr;
}

bool is_json_content_type(std::string_view value) {
    for (const char c : value) {
        // Any control byte other than tab, and any byte above 0x7E, rejects the whole value before
        // parsing starts.
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
    }
    std::string_view type;
    std::string_view subtype;
    return MediaTypeReader(value).read(type, subtype) && iequals(type, "application") &&
           iequals(subtype, "json");
}

Reply not_found_reply() {
    return Reply{404, std::nullopt, {}};
}

Reply text_reply(std::string body) {
    return Reply{200, std::string(TEXT_UTF8), std::move(body)};
}

bool is_local_request(std::optional<std::string_view> host, bool has_origin, std::uint16_t port) {
    if (has_origin) return false;
    // A request with no Host header passes; only a Host that is present is checked.
    if (!host) return true;
    const std::string port_text = std::to_string(port);
    for (const std::string_view name : {"127.0.0.1", "localhost"}) {
        if (iequals(*host, name)) return true;
        // Besides the bare name, the name, a colon and exactly this port also match. With port
        // 47890, "LOCALHOST:47890" passes, but "localhost:80" and "localhost:047890" do not.
        if (host->size() == name.size() + 1 + port_text.size() &&
            iequals(host->substr(0, name.size()), name) && (*host)[name.size()] == ':' &&
            host->substr(name.size() + 1) == port_text) {
            return true;
        }
    }
    return false;
}

Reply forbidden_reply() {
    return Reply{403, std::string(TEXT_UTF8), "forbidden"};
}

Reply unsupported_content_type_reply() {
    return Reply{415, std::string(TEXT_UTF8), "The request's content-type is not supported"};
}

Reply body_read_error_reply(std::string_view reason) {
    return Reply{400, std::string(TEXT_UTF8), "Request body read error: " + std::string(reason)};
}

}  // namespace orvanta
