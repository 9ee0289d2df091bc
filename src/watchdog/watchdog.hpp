#pragma once

#include <boost/asio/awaitable.hpp>

namespace orvanta {

// The watchdog's periodic task on the service's runtime; never completes.
boost::asio::awaitable<void> watchdog_loop();

// One check in pre-shutdown mode on a runtime of its own on the calling thread, bounded by
// five seconds. Blocking.
void run_final_check();

}  // namespace orvanta
