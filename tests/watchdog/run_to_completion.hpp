/*
 * Lets synchronous tests run coroutine code. It runs one awaitable on its own single-threaded
 * io_context until no work is left, then returns the value or rethrows the exception on the
 * caller's thread. One overload handles operations that return a value, the other operations that
 * return void.
 */
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace orvanta::test {

// Runs the operation on a single-threaded runtime of its own until nothing is left to do.
template <typename T>
T run_to_completion(boost::asio::awaitable<T> operation) {
    // The hint of 1 tells Asio that only one thread will run this context.
    boost::asio::io_context context(1);
    std::optional<T> result;
    std::exception_ptr failure;
    // The completion handler runs inside context.run(), so writing the captured locals by
    // reference is fine. The value is stored only when no exception came back.
    boost::asio::co_spawn(context, std::move(operation), [&](std::exception_ptr error, T value) {
        failure = error;
        if (!error) result = std::move(value);
    });
    // Returns only when no handlers or pending operations are left, so a pending timer keeps it
    // blocking until the timer fires.
    context.run();
    // Rethrowing here lets EXPECT_THROW catch exceptions that come from inside the coroutine, such
    // as ScriptEnd.
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

inline void run_to_completion(boost::asio::awaitable<void> operation) {
    boost::asio::io_context context(1);
    std::exception_ptr failure;
    boost::asio::co_spawn(context, std::move(operation),
                          [&](std::exception_ptr error) { failure = error; });
    // Same as the value overload, but with nothing to return.
    context.run();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace orvanta::test
