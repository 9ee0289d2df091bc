#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>
#include <vector>

namespace orvanta {

// The service's asynchronous runtime: a pool of worker threads (one per logical processor) that
// runs the spawned tasks (connections, the watchdog), and a context of its own that the thread
// calling block_on drives, so that the awaited operation (the accept loop) runs on that thread.
class Runtime {
  public:
    explicit Runtime(unsigned worker_count = std::thread::hardware_concurrency());
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Drops the pending tasks and joins the worker threads.
    ~Runtime();

    boost::asio::any_io_executor workers() { return workers_.get_executor(); }
    boost::asio::any_io_executor driver() { return driver_.get_executor(); }

    // Runs the operation on the calling thread until it completes or interrupt() is called.
    void block_on(boost::asio::awaitable<void> operation);
    // Makes block_on return, leaving the operation suspended where it stands.
    void interrupt() { driver_.stop(); }

  private:
    boost::asio::io_context workers_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
    boost::asio::io_context driver_{1};
    std::vector<std::thread> threads_;
};

}  // namespace orvanta
