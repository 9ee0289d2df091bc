/*
 * Exercises the hub's HTTP server end to end over loopback: each test starts a test::TestServer on
 * a route table and talks to it through HttpClient. The checks cover target matching, pipelined
 * requests, keep-alive, malformed input, chunked bodies and handling many connections at once. The
 * fixture builds the route table for each test, and its "meet" handler shares one Rendezvous
 * member, so two requests to /meet only both answer "met" if the server runs their handlers at the
 * same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/hub/routes.hpp"
#include "support/http_client.hpp"
#include "support/test_server.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test::HttpClient;

// Every route answers 200 with this text type, so a 404 reply is the only kind expected to carry
// no Content-Type.
Reply text_reply(std::string body) {
    return Reply{200, "text/plain; charset=utf-8", std::move(body)};
}

// Two handlers that each wait until the other has started: only a server that runs handlers of
// different connections at the same time lets both finish in time.
class Rendezvous {
  public:
    // Counts this caller in, wakes any waiter, then waits up to the limit for a second arrival and
    // returns false on timeout. The count never resets, so from the second arrival on every call
    // returns true at once.
    bool arrive_and_wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        // Without this wake-up the first caller, already blocked in wait_for, would not see the
        // second arrival until its limit ran out.
        changed_.notify_all();
        return changed_.wait_for(lock, limit, [&] { return arrived_ >= 2; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

class ServerTest : public testing::Test {
  protected:
    RouteTable routes() {
        return RouteTable({
            Route{"a", false, [](std::string_view) { return text_reply("A"); }},
            Route{"b", false, [](std::string_view) { return text_reply("B"); }},
            Route{"echo", true,
                  [](std::string_view body) { return text_reply(std::string(body)); }},
            Route{"meet", false,
                  [this](std::string_view) {
                      // The five-second limit keeps a server that runs handlers one after another
                      // from hanging the test: the lone handler answers "alone" instead.
                      return text_reply(rendezvous_.arrive_and_wait(5s) ? "met" : "alone");
                  }},
        });
    }

    Rendezvous rendezvous_;
};

TEST_F(ServerTest, AnswersUnknownSegmentsWith404AndNoContentType) {
    test::TestServer server(routes());
    HttpClient client("127.0.0.1", server.port());
    // Each target is close to a route yet matches none: "/A" differs in case, "/ab" is longer,
    // "/x/a" has another first segment, and "/%61" is not decoded to "a".
    for (const char* target : {"/", "/A", "/ab", "/x/a", "/%61"}) {
        SCOPED_TRACE(target);
        const auto reply = client.request("GET", target);
        EXPECT_EQ(reply.status, 404u);
        EXPECT_TRUE(reply.content_types.empty());
        EXPECT_EQ(reply.body, "");
    }
}

TEST_F(ServerTest, AnswersPipelinedRequestsInOrder) {
    test::TestServer server(routes());
    HttpClient client("127.0.0.1", server.port());
    std::string burst;
    const std::string order = "abbabaab";
    // All requests go out in one write before any reply is read, so the server must queue them and
    // answer in arrival order. The GET with a body to an unknown route checks that its body is
    // consumed and not taken as the start of the next request.
    for (const char c : order) burst += test::make_request("GET", std::string("/") + c);
    burst += test::make_request("POST", "/echo", {}, std::string_view("body"));
    burst += test::make_request("GET", "/nothing", {}, std::string_view("ignored body"));
    burst += test::make_request("GET", "/a");
    client.send_raw(burst);
    for (const char c : order) {
        const auto reply = client.read_reply();
        ASSERT_TRUE(reply);
        // Turns 'a' into "A" and 'b' into "B", since 'b' - 'a' + 'A' is 'B'.
        EXPECT_EQ(reply->body, std::string(1, char(c - 'a' + 'A')));
    }
    EXPECT_EQ(client.read_reply()->body, "body");
    EXPECT_EQ(client.read_reply()->status, 404u);
    EXPECT_EQ(client.read_reply()->body, "A");
}

TEST_F(ServerTest, ServesConnectionsConcurrently) {
    test::TestServer server(routes(), 4);
    std::string first;
    std::string second;
    std::thread other(
        [&] { first = HttpClient("127.0.0.1", server.port()).request("GET", "/meet").body; });
    second = HttpClient("127.0.0.1", server.port()).request("GET", "/meet").body;
    other.join();
    EXPECT_EQ(first, "met");
    EXPECT_EQ(second, "met");
}

TEST_F(ServerTest, ManyClientsAtOnceAreAllAnswered) {
    test::TestServer server(routes(), 4);
    std::atomic<int> answered = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
        clients.emplace_back([&] {
            HttpClient client("127.0.0.1", server.port());
            for (int k = 0; k < 25; ++k) {
                // Alternates /b and /a on one kept connection per thread; 16 threads of 25
                // requests give the 400 answers expected below.
                if (client.request("GET", k % 2 ? "/a" : "/b").status == 200) ++answered;
            }
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(answered, 16 * 25);
}

TEST_F(ServerTest, AnIdleConnectionHoldsNobodyUp) {
    // With the count set to 1, an idle connection and one with half-sent headers must not keep a
    // third client from being answered.
    test::TestServer server(routes(), 1);
    HttpClient idle("127.0.0.1", server.port());
    HttpClient half("127.0.0.1", server.port());
    half.send_raw("GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // headers never finished
    HttpClient client("127.0.0.1", server.port());
    EXPECT_EQ(client.request("GET", "/a").body, "A");
    // Finishing the headers later still gets an answer, so the half-sent request was kept waiting,
    // not dropped.
    half.send_raw("\r\n");
    EXPECT_EQ(half.read_reply()->body, "A");
}

TEST_F(ServerTest, MalformedRequestGets400AndItsConnectionClosed) {
    test::TestServer server(routes());
    HttpClient other("127.0.0.1", server.port());
    EXPECT_EQ(other.request("GET", "/a").body, "A");

    // Each input fails at a different stage: the request line, a header without a colon, a
    // Content-Length that is not a number, and a chunk size that is not hexadecimal.
    for (const char* garbage :
         {"NOT HTTP AT ALL\r\n\r\n", "GET /a HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n",
          "GET /a HTTP/1.1\r\nContent-Length: x\r\n\r\n",
          "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}) {
        SCOPED_TRACE(garbage);
        HttpClient bad("127.0.0.1", server.port());
        bad.send_raw(garbage);
        const auto reply = bad.read_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400u);
        // The server must end the connection after the 400, and the connection opened first is
        // still served afterwards.
        EXPECT_TRUE(bad.wait_closed());
    }
    EXPECT_EQ(other.request("GET", "/b").body, "B");
}

TEST_F(ServerTest, KeepsTheConnectionOnlyWhileTheCallerAsks) {
    test::TestServer server(routes());
    HttpClient client("127.0.0.1", server.port());
    const auto kept = client.request("GET", "/a");
    EXPECT_TRUE(kept.keep_alive);
    // Sending Connection: close turns keep-alive off in the reply, and the server then closes the
    // connection.
    const auto last = client.request("GET", "/a", {{"Connection", "close"}});
    EXPECT_FALSE(last.keep_alive);
    EXPECT_TRUE(client.wait_closed());

    HttpClient old("127.0.0.1", server.port());
    // An HTTP/1.0 request with no Connection header is answered and then closed.
    old.send_raw("GET /b HTTP/1.0\r\n\r\n");
    EXPECT_EQ(old.read_reply()->body, "B");
    EXPECT_TRUE(old.wait_closed());
}

TEST_F(ServerTest, ReadsChunkedBodiesWhole) {
    test::TestServer server(routes());
    HttpClient client("127.0.0.1", server.port());
    // Chunks of 3 and 4 bytes, closed by the zero-size chunk, reach the handler joined as seven
    // bytes.
    client.send_raw(
        "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
    EXPECT_EQ(client.read_reply()->body, "abcdefg");
}

}  // namespace
}  // namespace orvanta
