#include "watchdog/watchdog.hpp"

namespace orvanta {

boost::asio::awaitable<void> watchdog_loop() { co_return; }

void run_final_check() {}

}  // namespace orvanta
