#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>

#include "service/hub/runtime.hpp"

namespace orvanta {

constexpr std::uint16_t CONTROL_PORT = 47890;

// Starts the watchdog, then serves the control API on 127.0.0.1:47890 for as long as the
// process lives. When the listener cannot be opened the process ends with exit status 1 after
// one line on standard error. Runs on the runtime's driver; connections and the watchdog run
// on its workers.
boost::asio::awaitable<void> serve(Runtime& runtime);

}  // namespace orvanta
