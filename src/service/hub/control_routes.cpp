/*
 * Builds the control API's routes, each closing over its own copy of the allowed digest. Only
 * start reads a JSON body, which it parses into a path and argument before launching through
 * start_application.
 */
#include "service/hub/activity_log.hpp"
#include "service/hub/application.hpp"
#include "service/hub/routes.hpp"
#include "service/hub/start_params.hpp"

namespace orvanta {

RouteTable make_route_table(std::string_view allowed_digest) {
    const std::string digest(allowed_digest);
    return RouteTable({
        Route{"ping", false, [digest](std::string_view) { return text_reply(digest); }},
        Route{"start", true,
              [digest](std::string_view body) {
                  const auto params = parse_start_params(body);
                  // A body that does not parse is answered with 400 and the parser's message, and
                  // nothing is launched.
                  if (!params) {
                      return Reply{400, std::string(TEXT_UTF8),
                                   "Request body deserialize error: " + params.error()};
                  }
                  return text_reply(start_application(params->path, params->arg, digest));
              }},
        Route{"stop", false, [](std::string_view) { return text_reply(stop_application()); }},
        Route{"logs", false,
              [](std::string_view) {
                  Reply reply = text_reply(render_logs());
                  // Replaces text_reply's type, so the log reply carries no charset parameter.
                  reply.content_type = "text/plain";
                  return reply;
              }},
    });
}

}  // namespace orvanta
