/*
 * Computes SHA-256 with the Windows CNG provider. The constructor opens the provider and a hash
 * object, update feeds data, and finish writes the digest. A failure at any step sets a sticky
 * flag; after that, update does nothing and finish returns no digest.
 */
#include "platform/sha256.hpp"

#include <windows.h>
// bcrypt.h needs the Windows types first.
#include <bcrypt.h>

#include <climits>

#include "platform/win32/handles.hpp"

namespace orvanta {
namespace {

struct algorithm_traits {
    using pointer = BCRYPT_ALG_HANDLE;
    static pointer invalid() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { BCryptCloseAlgorithmProvider(h, 0); }
};

struct hash_traits {
    using pointer = BCRYPT_HASH_HANDLE;
    static pointer invalid() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { BCryptDestroyHash(h); }
};

// NTSTATUS values of zero or above mean success.
bool succeeded(NTSTATUS status) {
    return status >= 0;
}

}  // namespace

struct Sha256::State {
    // Declared in this order so that the hash is destroyed before its provider.
    unique_win<algorithm_traits> algorithm;
    unique_win<hash_traits> hash;
    // Set once any call fails and never cleared.
    bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    // The || skips creating the hash when the provider cannot be opened.
    state_->failed = !succeeded(BCryptOpenAlgorithmProvider(state_->algorithm.put(),
                                                            BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
                     !succeeded(BCryptCreateHash(state_->algorithm.get(), state_->hash.put(),
                                                 nullptr, 0, nullptr, 0, 0));
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (!state_->failed && size > 0) {
        // Inputs longer than ULONG_MAX bytes are fed in several calls.
        const ULONG chunk = static_cast<ULONG>(size < ULONG_MAX ? size : ULONG_MAX);
        state_->failed = !succeeded(BCryptHashData(state_->hash.get(), bytes, chunk, 0));
        bytes += chunk;
        size -= chunk;
    }
}

std::optional<Sha256Digest> Sha256::finish() {
    if (state_->failed) return std::nullopt;
    Sha256Digest digest{};
    // The digest is written straight into the returned array; a failure here also marks the object
    // failed.
    state_->failed = !succeeded(
        BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (state_->failed) return std::nullopt;
    return digest;
}

}  // namespace orvanta
