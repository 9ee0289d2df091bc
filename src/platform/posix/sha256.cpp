/*
 * Computes SHA-256 with OpenSSL's EVP digest interface, one context per object. A failing call
 * sets a flag that turns later updates into no-ops and makes finish return nullopt.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

namespace orvanta {

struct Sha256::State {
    struct ContextDeleter {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    // Freed with EVP_MD_CTX_free when the state goes.
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context;
    bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context.reset(EVP_MD_CTX_new());
    state_->failed =
        !state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    // Empty input is skipped without calling OpenSSL.
    if (state_->failed || size == 0) return;
    state_->failed = EVP_DigestUpdate(state_->context.get(), data, size) != 1;
}

std::optional<Sha256Digest> Sha256::finish() {
    if (state_->failed) return std::nullopt;
    Sha256Digest digest{};
    unsigned int length = 0;
    // A length other than 32 bytes also counts as a failure, so a short digest is never returned.
    state_->failed = EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 ||
                     length != digest.size();
    if (state_->failed) return std::nullopt;
    return digest;
}

}  // namespace orvanta
