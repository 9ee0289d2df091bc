/*
 * Serves the route table through a test server and checks replies with an HTTP client. Other tests
 * call the route helpers is_json_content_type and first_path_segment directly. The table test pins
 * status, every Content-Type header and body for each method and target. Separate tests cover a
 * missing JSON field, a broken chunked body that ends the connection, and the Host and Origin
 * check that refuses callers other than the local host.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/hub/routes.hpp"
#include "support/http_client.hpp"
#include "support/test_server.hpp"

namespace orvanta {
namespace {

using test::HttpClient;
using testing::StartsWith;

// The digest the route table under test allows and ping returns.
const std::string DIGEST(64, 'a');
// The refusal /start gives when the requested program's digest comes out empty, which is what
// these cases get for a path that is not an existing file.
const std::string REFUSED_EMPTY =
    "The SHA256 hash of the program requesting execution is: . The helper program only allows "
    "execution of applications with the SHA256 hash: " +
    DIGEST + ".";

// One request and its expected reply. An empty body sends none, and content_types lists every
// Content-Type header in the reply, so NONE means no such header.
struct RouteCase {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    unsigned status;
    std::vector<std::string> content_types;
    std::string reply_body;
};

const std::vector<std::string> TEXT = {"text/plain; charset=utf-8"};
const std::vector<std::string> NONE = {};
const std::string MISSING_FILE_BODY = R"({"path": "/no/such/file", "arg": ""})";

TEST(ControlRoutes, AnswerEveryRequestAsTheTableSays) {
    // Routing goes by the raw first path segment only and ignores the method. So POST
    // /ping/extra?x=1 is ping, while /PING, /pingx and /%70ing are 404. GET /stop, DELETE /logs
    // and PUT /start are served. /logs answers text/plain without a charset. Without a
    // Content-Type, /start parses the body anyway; a JSON Content-Type is matched
    // case-insensitively, any other gives 415, and unknown fields are ignored.
    const std::vector<RouteCase> cases = {
        {"GET", "/ping", {}, {}, 200, TEXT, DIGEST},
        {"POST", "/ping/extra?x=1", {}, std::string("ignored"), 200, TEXT, DIGEST},
        {"GET", "/ping/", {}, {}, 200, TEXT, DIGEST},
        {"GET", "/PING", {}, {}, 404, NONE, ""},
        {"GET", "/", {}, {}, 404, NONE, ""},
        {"GET", "/pingx", {}, {}, 404, NONE, ""},
        {"GET", "/%70ing", {}, {}, 404, NONE, ""},
        {"GET", "/stop", {}, {}, 200, TEXT, ""},
        {"DELETE", "/logs", {}, {}, 200, {"text/plain"}, ""},
        {"POST",
         "/start",
         {},
         {},
         400,
         TEXT,
         "Request body deserialize error: EOF while parsing a value at line 1 column 0"},
        {"POST",
         "/start",
         {{"Content-Type", "text/plain"}},
         MISSING_FILE_BODY,
         415,
         TEXT,
         "The request's content-type is not supported"},
        {"POST",
         "/start",
         {{"Content-Type", "application/problem+json"}},
         MISSING_FILE_BODY,
         415,
         TEXT,
         "The request's content-type is not supported"},
        {"POST",
         "/start",
         {{"Content-Type", "application/json; charset=utf-8"}},
         MISSING_FILE_BODY,
         200,
         TEXT,
         REFUSED_EMPTY},
        {"POST",
         "/start",
         {{"Content-Type", "APPLICATION/JSON"}},
         MISSING_FILE_BODY,
         200,
         TEXT,
         REFUSED_EMPTY},
        {"GET", "/start", {}, MISSING_FILE_BODY, 200, TEXT, REFUSED_EMPTY},
        {"PUT", "/start/more?q", {}, MISSING_FILE_BODY, 200, TEXT, REFUSED_EMPTY},
        {"POST",
         "/start",
         {},
         std::string(R"({"path": "/x", "arg": "", "extra": [1, {"a": null}]})"),
         200,
         TEXT,
         REFUSED_EMPTY},
    };
    // One server and one connection serve all cases in turn, so each reply also shows the
    // connection stayed usable.
    test::TestServer server(make_route_table(DIGEST));
    HttpClient client("127.0.0.1", server.port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const auto reply = client.request(c.method, c.target, c.headers, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.content_types, c.content_types);
        EXPECT_EQ(reply.body, c.reply_body);
    }
}

// The body has "args" instead of "arg"; only the prefix is checked, not the column number.
TEST(ControlRoutes, StartNamesAMissingFieldAfterItsPrefix) {
    test::TestServer server(make_route_table(DIGEST));
    const auto reply =
        HttpClient("127.0.0.1", server.port())
            .request("POST", "/start", {}, std::string(R"({"path": "x", "args": "y"})"));
    EXPECT_EQ(reply.status, 400u);
    EXPECT_THAT(
        reply.body,
        StartsWith("Request body deserialize error: missing field `arg` at line 1 column "));
}

TEST(ControlRoutes, ABrokenBodyIsAReadErrorAndEndsTheConnection) {
    test::TestServer server(make_route_table(DIGEST));
    HttpClient client("127.0.0.1", server.port());
    // "zz" is not a hexadecimal chunk size, so reading the body fails after the headers are
    // accepted.
    client.send_raw(
        "POST /start HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
    const auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400u);
    EXPECT_EQ(reply->content_type(), "text/plain; charset=utf-8");
    EXPECT_THAT(reply->body, StartsWith("Request body read error: "));
    // The read error must carry some detail after its prefix.
    EXPECT_GT(reply->body.size(), std::string("Request body read error: ").size());
    EXPECT_TRUE(client.wait_closed());
}

TEST(ControlRoutes, RequestsFromOtherHostsOrWebPagesAreForbidden) {
    test::TestServer server(make_route_table(DIGEST));
    const std::string port = std::to_string(server.port());
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        unsigned status;
    };
    const Case cases[] = {
        {{{"Host", "evil.example"}}, 403},
        {{{"Host", "evil.example:" + port}}, 403},
        {{{"Host", "127.0.0.1:1"}}, 403},
        {{{"Host", "127.0.0.2:" + port}}, 403},
        {{{"Origin", "http://127.0.0.1:" + port}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Host", "localhost"}}, 200},
        {{{"Host", "LOCALHOST:" + port}}, 200},
        {{{"Host", "127.0.0.1:" + port}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers.front().first + ": " + c.headers.front().second);
        HttpClient client("127.0.0.1", server.port());
        std::string request = "POST /start HTTP/1.1\r\n";
        bool host_given = false;
        for (const auto& [name, value] : c.headers) {
            request += name + ": " + value + "\r\n";
            host_given = host_given || name == "Host";
        }
        // Cases that give only Origin still get a valid Host, so the Origin header is the only
        // thing that differs.
        if (!host_given) request += "Host: 127.0.0.1\r\n";
        request += "Content-Length: " + std::to_string(MISSING_FILE_BODY.size()) + "\r\n\r\n" +
                   MISSING_FILE_BODY;
        client.send_raw(request);
        const auto reply = client.read_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(reply->content_type(), "text/plain; charset=utf-8");
            EXPECT_EQ(reply->body, "forbidden");
            // A 403 does not close the connection; the next request on it is answered.
            EXPECT_EQ(client.request("GET", "/ping").body, DIGEST);  // the connection carries on
        }
    }
    HttpClient no_host("127.0.0.1", server.port());
    // An HTTP/1.0 request with no Host header at all is served.
    no_host.send_raw("GET /ping HTTP/1.0\r\n\r\n");
    EXPECT_EQ(no_host.read_reply()->body, DIGEST);
}

TEST(ContentType, OnlyTheJsonMediaTypeIsAccepted) {
    // The media type is compared case-insensitively and may have leading space and an empty
    // trailing ";". Each parameter must be name=value or name="quoted". A bare name, an unclosed
    // quote, a non-ASCII name or a control character is refused, as is any other type or subtype.
    const std::pair<std::string, bool> cases[] = {
        {"application/json", true},
        {"Application/JSON", true},
        {"application/json; charset=utf-8", true},
        {"application/json;charset=\"utf-8\"", true},
        {"application/json ; a=b ; c=d", true},
        {" application/json", true},
        {"application/json;", true},
        {"text/plain", false},
        {"application/problem+json", false},
        {"application/jsonx", false},
        {"application/json x", false},
        {"application", false},
        {"application/", false},
        {"/json", false},
        {"", false},
        {"application/json; charset", false},
        {"application/json; charset=\"open", false},
        {"application/json; caf\xC3\xA9=1", false},
        {"application/json\x01", false},
    };
    for (const auto& [value, accepted] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(is_json_content_type(value), accepted);
    }
}

TEST(RouteMatching, UsesTheRawFirstPathSegment) {
    // The query is cut off and one leading slash removed, without decoding or case folding.
    // "//ping" therefore gives an empty first segment, and a target without a slash is taken as it
    // is.
    const std::pair<std::string, std::string> cases[] = {
        {"/ping", "ping"},
        {"/ping/", "ping"},
        {"/ping/x/y", "ping"},
        {"/ping?x=1", "ping"},
        {"/ping?x=/y", "ping"},
        {"ping", "ping"},
        {"/", ""},
        {"", ""},
        {"//ping", ""},
        {"/%70ing", "%70ing"},
        {"/PING", "PING"},
    };
    for (const auto& [target, segment] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(first_path_segment(target), segment);
    }
}

}  // namespace
}  // namespace orvanta
