// Holds keep-alive connections open and idle: opens `count` connections to 127.0.0.1:port,
// sends one ping on each and reads its reply, prints "ready" and then keeps them until its
// standard input ends.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: idle_clients <port> <count>\n");
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    const int count = std::atoi(argv[2]);
    const tcp::endpoint server(asio::ip::address_v4::loopback(), port);
    const std::string request =
        "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    asio::io_context context;
    std::vector<tcp::socket> held;
    held.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        tcp::socket& socket = held.emplace_back(context);
        boost::system::error_code error;
        socket.connect(server, error);
        if (!error) asio::write(socket, asio::buffer(request), error);
        std::string reply;
        // The body is the last thing sent; its 64 bytes follow the blank line.
        if (!error) asio::read_until(socket, asio::dynamic_buffer(reply), "\r\n\r\n", error);
        if (error) {
            std::fprintf(stderr, "connection %d: %s\n", i, error.message().c_str());
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
