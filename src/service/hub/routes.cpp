#include "service/hub/routes.hpp"

namespace orvanta {
namespace {

constexpr std::string_view TEXT_UTF8 = "text/plain; charset=utf-8";

bool is_tchar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Reads media-type syntax: token "/" token *( OWS ";" OWS [ token "=" ( token / quoted-string ) ] ).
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
            if (at_end() || peek() == ';') continue;
            if (token().empty() || !take('=')) return false;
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

std::string_view first_path_segment(std::string_view target) {
    target = target.substr(0, target.find('?'));
    if (target.starts_with('/')) target.remove_prefix(1);
    return target.substr(0, target.find('/'));
}

const Route* RouteTable::match(std::string_view target) const {
    const std::string_view segment = first_path_segment(target);
    for (const Route& route : routes_) {
        if (route.name == segment) return &route;
    }
    return nullptr;
}

bool is_json_content_type(std::string_view value) {
    for (const char c : value) {
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
    }
    std::string_view type;
    std::string_view subtype;
    return MediaTypeReader(value).read(type, subtype) && iequals(type, "application") &&
           iequals(subtype, "json");
}

Reply not_found_reply() { return Reply{404, std::nullopt, {}}; }

Reply unsupported_content_type_reply() {
    return Reply{415, std::string(TEXT_UTF8), "The request's content-type is not supported"};
}

Reply body_read_error_reply(std::string_view reason) {
    return Reply{400, std::string(TEXT_UTF8), "Request body read error: " + std::string(reason)};
}

RouteTable make_route_table(std::string_view /*allowed_digest*/) { return RouteTable{}; }

}  // namespace orvanta
