#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace orvanta {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A SHA-256 computation by the operating system's own implementation (BCrypt on Windows,
// OpenSSL's libcrypto elsewhere). A failure of the system is kept and reported by finish().
class Sha256 {
  public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(const void* data, std::size_t size);
    // The digest of everything fed so far; nullopt when the system failed at any step.
    std::optional<Sha256Digest> finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvanta
