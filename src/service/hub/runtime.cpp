/*
 * Starts the worker threads, each running the shared worker context. block_on drives the separate
 * driver context on its caller's thread.
 */
#include "service/hub/runtime.hpp"

#include <boost/asio/co_spawn.hpp>

namespace orvanta {

Runtime::Runtime(unsigned worker_count)
    : workers_(static_cast<int>(worker_count == 0 ? 1 : worker_count)),
      keep_running_(workers_.get_executor()) {
    const unsigned count = worker_count == 0 ? 1 : worker_count;
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        threads_.emplace_back([this] { workers_.run(); });
    }
}

Runtime::~Runtime() {
    keep_running_.reset();
    workers_.stop();
    for (auto& thread : threads_) thread.join();
}

void Runtime::block_on(boost::asio::awaitable<void> operation) {
    boost::asio::co_spawn(driver_, std::move(operation), [](std::exception_ptr) {});
    driver_.run();
    // restart lets a later block_on run the driver again after it ran out of work or was stopped.
    driver_.restart();
}

}  // namespace orvanta
