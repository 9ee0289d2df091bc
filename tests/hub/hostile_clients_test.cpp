/*
 * Checks that misbehaving clients do not stop the server from answering others. The cases are a
 * request sent a byte a second, bodies that stop short, connections reset at once, and pipelined
 * bursts from a caller that reads slowly or not at all. Each runs inside serve_others_during,
 * which pings on a fresh connection and on a kept one meanwhile and afterwards. The last test
 * reads all replies to 10,000 pipelined requests and checks they come back whole and in order.
 * Each test gets its own server built from make_route_table(DIGEST).
 */
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/hub/activity_log.hpp"
#include "service/hub/routes.hpp"
#include "support/http_client.hpp"
#include "support/test_server.hpp"

namespace orvanta {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using namespace std::chrono_literals;
using test::HttpClient;
using tcp = asio::ip::tcp;

const std::string DIGEST(64, 'c');
// Only keeps a broken server from hanging the run; no speed is asserted.
constexpr auto DEADLINE = 10s;
constexpr int PIPELINED = 10'000;

// The pipelined requests cycle through three routes with three different replies, so that a
// lost, doubled or reordered reply shows.
std::string pipelined_target(int i) {
    // For example, i = 4 gives "/nowhere/4", a 404 with no body; i = 5 gives "/stop", a 200 with
    // an empty body; i = 6 gives "/ping", the digest.
    switch (i % 3) {
        case 0:
            return "/ping";
        case 1:
            return "/nowhere/" + std::to_string(i);
        default:
            return "/stop";
    }
}

std::string pipelined_burst() {
    std::string burst;
    for (int i = 0; i < PIPELINED; ++i) {
        // Only the last request asks to close, so the server ends the connection after answering
        // it; the reading test waits for that end.
        const bool last = i + 1 == PIPELINED;
        burst += test::make_request(
            "GET", pipelined_target(i),
            last ? std::vector<std::pair<std::string, std::string>>{{"Connection", "close"}}
                 : std::vector<std::pair<std::string, std::string>>{});
    }
    return burst;
}

tcp::endpoint server_at(std::uint16_t port) {
    return {asio::ip::make_address_v4("127.0.0.1"), port};
}

class HostileClients : public testing::Test {
  protected:
    // Runs the hostile client on a thread of its own while this thread keeps asking for ping,
    // on a fresh connection and on one kept open: every ping must be answered, during the
    // hostile client's work and after it.
    void serve_others_during(const std::function<void(std::uint16_t port)>& hostile) {
        // Set by the other thread when its work returns; the ping loop runs until it sees it.
        std::atomic<bool> done = false;
        std::thread attacker([&] {
            hostile(server_.port());
            done = true;
        });
        HttpClient kept("127.0.0.1", server_.port());
        int asked = 0;
        // A do-while pings at least once even if the other thread finishes at once, which
        // EXPECT_GT(asked, 0) relies on.
        do {
            HttpClient fresh("127.0.0.1", server_.port());
            expect_ping_answered(fresh);
            expect_ping_answered(kept);
            asked += 2;
            std::this_thread::sleep_for(20ms);
        } while (!done);
        attacker.join();
        EXPECT_GT(asked, 0);
        // The other thread has been joined, so this checks the server still answers after the work
        // is over.
        HttpClient after("127.0.0.1", server_.port());
        expect_ping_answered(after);
        expect_ping_answered(kept);
    }

    // An ASSERT failure here returns only from this helper; the caller's loop goes on.
    static void expect_ping_answered(HttpClient& client) {
        client.send_raw(test::make_request("GET", "/ping"));
        const auto reply = client.read_reply(DEADLINE);
        ASSERT_TRUE(reply) << "a ping went unanswered";
        EXPECT_EQ(reply->status, 200u);
        EXPECT_EQ(reply->body, DIGEST);
    }

    // A fixture member, so each test gets its own server with the same routes.
    test::TestServer server_{make_route_table(DIGEST), 2};
    // Connections that stay open, stalled, until the test ends.
    std::vector<std::unique_ptr<HttpClient>> stalled_;
};

TEST_F(HostileClients, AHeaderSentOneBytePerSecondHoldsNobodyUp) {
    serve_others_during([](std::uint16_t port) {
        HttpClient slow("127.0.0.1", port);
        const std::string request = test::make_request("GET", "/ping");
        // The first four bytes go one per second, so for about four seconds the server holds a
        // request with an unfinished header. The slow request must still be answered at the end.
        for (std::size_t i = 0; i < 4; ++i) {
            slow.send_raw(request.substr(i, 1));
            std::this_thread::sleep_for(1s);
        }
        slow.send_raw(request.substr(4));
        const auto reply = slow.read_reply(DEADLINE);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, DIGEST);
    });
}

// A body promised by Content-Length that stops half way, on the route that reads its body and
// on one that discards it; the connection then stays open, or is closed.
TEST_F(HostileClients, ABodyThatStopsHalfWayHoldsNobodyUp) {
    struct Case {
        const char* target;
        bool then_close;
    };
    for (const Case& c :
         {Case{"/start", false}, Case{"/ping", false}, Case{"/start", true}, Case{"/ping", true}}) {
        SCOPED_TRACE(std::string(c.target) + (c.then_close ? ", then closed" : ", kept open"));
        serve_others_during([&](std::uint16_t port) {
            auto client = std::make_unique<HttpClient>("127.0.0.1", port);
            // The body promises 1000 bytes but sends only its first few. /start reads the body,
            // and /ping discards it.
            client->send_raw(std::string("POST ") + c.target +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: 1000\r\n\r\n{\"path\": \"");
            std::this_thread::sleep_for(1s);
            if (c.then_close) {
                // Destroying the client closes the socket with the body still short.
                client.reset();
                std::this_thread::sleep_for(500ms);
            } else {
                // The connection is moved to the fixture so it stays open and stalled while later
                // cases run.
                stalled_.push_back(std::move(client));
            }
        });
    }
}

TEST_F(HostileClients, ConnectionsResetAtOnceHoldNobodyUp) {
    serve_others_during([](std::uint16_t port) {
        asio::io_context io;
        for (int i = 0; i < 500; ++i) {
            tcp::socket socket(io);
            boost::system::error_code ec;
            socket.connect(server_at(port), ec);
            // An ASSERT failure returns only from this lambda, which still lets
            // serve_others_during finish.
            ASSERT_FALSE(ec) << ec.message();
            // Closing with a zero linger time sends a reset instead of an orderly end.
            socket.set_option(asio::socket_base::linger(true, 0), ec);
            socket.close(ec);
        }
    });
}

// The pings' replies fit in the kernel's socket buffers; logs replies of a full log with long
// entries do not, so with them the server's own writes are held up by the caller.
TEST_F(HostileClients, PipelinedRequestsFromACallerThatReadsSlowlyOrNotAtAllHoldNobodyUp) {
    // Fills the log with ACTIVITY_LOG_CAPACITY entries of 2000 characters each, so every /logs
    // reply is far larger than a ping's.
    for (int i = 0; i < static_cast<int>(ACTIVITY_LOG_CAPACITY); ++i) {
        push_log(std::string(2000, static_cast<char>('a' + i % 26)));
    }
    std::string logs_burst;
    for (int i = 0; i < 1000; ++i) logs_burst += test::make_request("GET", "/logs");
    struct Case {
        const char* name;
        std::string burst;
        bool reads;
    };
    for (const Case& c :
         {Case{"pings, not read", pipelined_burst(), false},
          Case{"pings, read slowly", pipelined_burst(), true},
          Case{"logs, not read", logs_burst, false}, Case{"logs, read slowly", logs_burst, true}}) {
        SCOPED_TRACE(c.name);
        serve_others_during([&](std::uint16_t port) {
            asio::io_context io;
            tcp::socket socket(io, tcp::v4());
            // A small receive buffer makes the server's writes back up sooner once this side stops
            // reading.
            socket.set_option(asio::socket_base::receive_buffer_size(4096));
            socket.connect(server_at(port));
            // read_some then returns at once when nothing is waiting instead of blocking, and its
            // error is ignored.
            socket.non_blocking(true);
            // The write goes ahead only while io runs below. An asynchronous write never blocks
            // this thread when the server stops reading.
            asio::async_write(socket, asio::buffer(c.burst),
                              [](boost::system::error_code, std::size_t) {});
            std::array<char, 512> chunk;
            // 40 ticks of 50 ms, about two seconds. Each tick runs io until the tick's end and
            // sleeps out any rest. When reads is set, it takes at most 512 bytes per tick, about
            // 10 KB a second.
            for (int i = 0; i < 40; ++i) {
                const auto tick = std::chrono::steady_clock::now() + 50ms;
                io.restart();
                io.run_until(tick);
                std::this_thread::sleep_until(tick);
                boost::system::error_code ignored;
                if (c.reads) socket.read_some(asio::buffer(chunk), ignored);
            }
        });
    }
}

TEST_F(HostileClients, APipelinedCallerThatReadsGetsEveryReplyInOrder) {
    const std::string burst = pipelined_burst();
    struct Answer {
        unsigned status;
        std::string body;
        std::vector<std::string> content_types;
    };
    std::vector<Answer> answers;
    boost::system::error_code end;
    serve_others_during([&](std::uint16_t port) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(server_at(port));
        asio::async_write(socket, asio::buffer(burst),
                          [](boost::system::error_code, std::size_t) {});
        // A coroutine reads replies one by one until the stream ends.
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                // Kept across reads because a read may take in bytes of the next reply.
                boost::beast::flat_buffer buffer;
                for (;;) {
                    // A fresh parser per reply, since each parser handles one message.
                    http::response_parser<http::string_body> parser;
                    auto [ec, n] = co_await http::async_read(socket, buffer, parser,
                                                             asio::as_tuple(asio::use_awaitable));
                    // The first error ends the loop. After the final Connection: close, it should
                    // be end_of_stream.
                    if (ec) {
                        end = ec;
                        co_return;
                    }
                    const auto& message = parser.get();
                    Answer answer{message.result_int(), message.body(), {}};
                    for (auto [it, last] = message.equal_range(http::field::content_type);
                         it != last; ++it) {
                        answer.content_types.emplace_back(it->value());
                    }
                    answers.push_back(std::move(answer));
                }
            },
            asio::detached);
        // An upper bound only; the loop normally ends when the server closes the connection.
        io.run_for(120s);
    });
    // end and answers are written on the other thread; serve_others_during joins it before these
    // reads.
    EXPECT_EQ(end, http::error::end_of_stream);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(PIPELINED));
    for (int i = 0; i < PIPELINED; ++i) {
        const Answer& answer = answers[static_cast<std::size_t>(i)];
        const std::vector<std::string> text = {std::string(TEXT_UTF8)};
        // Uses the same i % 3 as pipelined_target, so any lost, doubled or swapped reply shows as
        // a mismatch. A 404 carries no Content-Type header.
        switch (i % 3) {
            case 0:
                ASSERT_EQ(answer.status, 200u) << i;
                ASSERT_EQ(answer.body, DIGEST) << i;
                ASSERT_EQ(answer.content_types, text) << i;
                break;
            case 1:
                ASSERT_EQ(answer.status, 404u) << i;
                ASSERT_EQ(answer.body, "") << i;
                ASSERT_TRUE(answer.content_types.empty()) << i;
                break;
            default:
                ASSERT_EQ(answer.status, 200u) << i;
                ASSERT_EQ(answer.body, "") << i;
                ASSERT_EQ(answer.content_types, text) << i;
        }
    }
}

}  // namespace
}  // namespace orvanta
