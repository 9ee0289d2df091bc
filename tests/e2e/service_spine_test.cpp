/*
 * End-to-end checks of the helper service inside the shared Wine prefix. Each test either starts
 * the service or expects it not to start. It then probes the service over TCP with the HTTP client
 * or through the control program. The fixture's TearDown ends whatever process is left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "service_fixture.hpp"
#include "support/http_client.hpp"

namespace orvanta::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

using ServiceSpine = ServiceFixture;

// Launched directly rather than by the service manager, the program must fail with exactly one
// stderr line and must never open its port.
TEST_F(ServiceSpine, StartedByHandWritesOneErrorLineAndExitsWith1) {
    const auto result = prefix().run(SERVICE_EXE, {"--any", "arguments"}, 120s);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, StartsWith("Error: "));
    EXPECT_THAT(result.err, HasSubstr(" (os error 1063)"));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(can_connect("127.0.0.1", SERVICE_PORT));
}

TEST_F(ServiceSpine, ServesTheIpv4LoopbackAddressOnly) {
    start_service();
    HttpClient client("127.0.0.1", SERVICE_PORT);
    const auto reply = client.request("GET", "/no-such-route");
    // An unknown route gets a 404 with no content type, and the connection stays open for a second
    // request.
    EXPECT_EQ(reply.status, 404u);
    EXPECT_TRUE(reply.content_types.empty());
    EXPECT_TRUE(reply.keep_alive);
    EXPECT_EQ(client.request("GET", "/no-such-route").status, 404u);  // same connection
    // Only the IPv4 loopback address is bound, so the IPv6 loopback address is refused.
    EXPECT_FALSE(can_connect("::1", SERVICE_PORT));
}

TEST_F(ServiceSpine, InterrogateIsAnsweredAndOtherControlsChangeNothing) {
    start_service();
    const auto pid = service_pid();
    EXPECT_EQ(svcctl({"control", "OrvantaHelperService", "4"}), "ok");
    // Pause and continue are not accepted, so the manager refuses them itself (1052); a
    // user-defined code reaches the handler, which does not implement it.
    EXPECT_EQ(svcctl({"control", "OrvantaHelperService", "2"}), "error 1052");
    EXPECT_EQ(svcctl({"control", "OrvantaHelperService", "3"}), "error 1052");
    // The answer to the user-defined code is not checked; only the unchanged process and its id
    // matter.
    svcctl({"control", "OrvantaHelperService", "200"});
    EXPECT_TRUE(process_running(pid));
    EXPECT_EQ(service_pid(), pid);
    // A fresh connection still gets served after the controls.
    EXPECT_EQ(HttpClient("127.0.0.1", SERVICE_PORT).request("GET", "/").status, 404u);
}

TEST_F(ServiceSpine, StopEndsTheProcessWithExitCode0) {
    start_service();
    // Opened before the stop, so wait_closed sees the service close a live connection.
    HttpClient waiting("127.0.0.1", SERVICE_PORT);
    EXPECT_EQ(svcctl({"stop-and-wait", "OrvantaHelperService", "10000"}), "exit=0");
    EXPECT_TRUE(waiting.wait_closed());
    EXPECT_FALSE(can_connect("127.0.0.1", SERVICE_PORT));
}

TEST_F(ServiceSpine, TakenPortEndsTheProcessWithExitCode1) {
    // The held listener makes the service's bind fail. It closes when the test body ends, before
    // TearDown waits for the port to be free.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io);
    holder.open(boost::asio::ip::tcp::v4());
    // Lets the bind pass connections of earlier tests still in TIME_WAIT; a listening socket
    // still cannot be shared on Linux.
    holder.set_option(boost::asio::socket_base::reuse_address(true));
    holder.bind({boost::asio::ip::make_address("127.0.0.1"), SERVICE_PORT});
    holder.listen();
    // The service is started through the control program here, not start_service, because it is
    // expected never to serve.
    EXPECT_EQ(svcctl({"start-and-wait", "OrvantaHelperService", "20000"}), "exit=1");
}

}  // namespace
}  // namespace orvanta::test
