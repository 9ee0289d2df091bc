#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <thread>

#include "service/hub/routes.hpp"
#include "service/hub/runtime.hpp"

namespace orvanta::test {

// The control API's server code on 127.0.0.1 and a port of the system's choice, with the given
// routes, running on a runtime of its own until the object is destroyed.
class TestServer {
  public:
    explicit TestServer(RouteTable routes, unsigned workers = 2);
    ~TestServer();

    std::uint16_t port() const { return port_; }

  private:
    Runtime runtime_;
    std::uint16_t port_ = 0;
    std::thread driver_;
};

}  // namespace orvanta::test
