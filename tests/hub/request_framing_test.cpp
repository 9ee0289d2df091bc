#include <gtest/gtest.h>

#include <string>

#include "service/hub/routes.hpp"
#include "support/memory_connection.hpp"

namespace orvanta {
namespace {

std::string replies_to(std::string_view requests) {
    const RouteTable routes({
        Route{"ping", false,
              [](std::string_view) {
                  return Reply{200, "text/plain", "pong"};
              }},
        Route{"echo", true,
              [](std::string_view body) {
                  return Reply{200, "text/plain", std::string(body)};
              }},
    });
    return test::serve_in_memory(requests, routes);
}

// A reply to HEAD names the length of the body a GET would get but carries none: a body would
// be read as the start of the next reply on the connection.
TEST(HeadRequest, AnnouncesTheBodyLengthWithoutSendingTheBody) {
    const std::string replies = replies_to(
        "HEAD /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(replies,
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n"
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\npong");
}

// The declared length of a body is not memory to set aside before the bytes arrive: a length no
// allocation can hold is a body that ends early, answered like any other.
TEST(RequestBody, DeclaredLengthBeyondMemoryIsAnIncompleteBody) {
    const std::string replies = replies_to(
        "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000000000\r\n\r\nab");
    EXPECT_TRUE(replies.starts_with("HTTP/1.1 400 Bad Request\r\n")) << replies;
    EXPECT_NE(replies.find("Request body read error: "), std::string::npos) << replies;
}

}  // namespace
}  // namespace orvanta
