#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// One HTTP reply of the control API: status, at most one Content-Type, a UTF-8 body.
struct Reply {
    unsigned status = 200;
    std::optional<std::string> content_type;
    std::string body;
};

struct Route {
    std::string name;
    // Only such a route checks the Content-Type and reads the body; the others discard it.
    bool reads_json_body = false;
    std::function<Reply(std::string_view body)> handler;
};

// Routes are matched, in order, on the first segment of the request target's path.
class RouteTable {
  public:
    RouteTable() = default;
    explicit RouteTable(std::vector<Route> routes) : routes_(std::move(routes)) {}

    const Route* match(std::string_view target) const;

  private:
    std::vector<Route> routes_;
};

// The first path segment of a request target: the path without its query, one leading "/"
// removed, up to the next "/". No percent-decoding.
std::string_view first_path_segment(std::string_view target);

// The reply when no route matches: 404, no Content-Type, no body.
Reply not_found_reply();

// The control API's table, answering with the allowed digest fixed at build time.
RouteTable make_route_table(std::string_view allowed_digest);

}  // namespace orvanta

namespace orvanta {

inline constexpr std::string_view TEXT_UTF8 = "text/plain; charset=utf-8";

// 200 with "text/plain; charset=utf-8".
Reply text_reply(std::string body);

// The API serves programs on this machine, not web pages that a browser happens to show: a
// request that names another host (DNS rebinding) or carries an Origin (a cross-site request)
// is refused before any route runs. `port` is the port the request arrived on.
bool is_local_request(std::optional<std::string_view> host, bool has_origin, std::uint16_t port);

// 403 "forbidden".
Reply forbidden_reply();

// True when a Content-Type value names the JSON media type: visible ASCII (tab allowed),
// type "application" and subtype "json" in any letter case, parameters allowed.
bool is_json_content_type(std::string_view value);

// 415: the Content-Type of a request whose body is read as JSON is not JSON.
Reply unsupported_content_type_reply();

// 400: the body could not be read to its end; `reason` is the transport's description.
Reply body_read_error_reply(std::string_view reason);

}  // namespace orvanta
