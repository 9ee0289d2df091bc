#pragma once

#include <cstdint>
#include <utility>

namespace orvanta {

// One Windows handle, POSIX descriptor or process id, released exactly once by the function
// given with it when its owner goes. Kept as an integer so that portable headers need no system
// header.
class OwnedNative {
  public:
    using Release = void (*)(std::intptr_t value) noexcept;

    OwnedNative() = default;
    OwnedNative(std::intptr_t value, Release release) : value_(value), release_(release) {}
    OwnedNative(OwnedNative&& other) noexcept
        : value_(other.value_), release_(std::exchange(other.release_, nullptr)) {}
    OwnedNative& operator=(OwnedNative&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = other.value_;
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    OwnedNative(const OwnedNative&) = delete;
    OwnedNative& operator=(const OwnedNative&) = delete;
    ~OwnedNative() { reset(); }

    std::intptr_t get() const { return value_; }
    explicit operator bool() const { return release_ != nullptr; }
    void reset() noexcept {
        if (const Release release = std::exchange(release_, nullptr)) release(value_);
    }

  private:
    std::intptr_t value_ = 0;
    Release release_ = nullptr;
};

// The release of a Windows handle (CloseHandle) or a POSIX descriptor (close).
void close_native(std::intptr_t value) noexcept;

}  // namespace orvanta
