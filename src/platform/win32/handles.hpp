/*
 * Provides a move-only owner, unique_win, that closes a Windows handle through a traits type, with
 * traits for kernel handles, registry keys, LocalAlloc memory and sockets. Each traits type names
 * the handle type, the value that means empty, the test for a usable value and the close call. The
 * owner consults these on every reset, so a value its traits call invalid is never closed.
 */
#pragma once

// One small owner type per kind of Windows handle, made at the point of acquisition, so that a
// function that returns early cannot leak what it opened.

#include <windows.h>
#include <winsock2.h>

#include <utility>

namespace orvanta {

template <typename Traits>
class unique_win {
  public:
    using pointer = typename Traits::pointer;

    unique_win() noexcept = default;
    explicit unique_win(pointer value) noexcept : value_(value) {}
    unique_win(const unique_win&) = delete;
    unique_win& operator=(const unique_win&) = delete;
    // A move leaves the source empty, so exactly one owner closes the handle.
    unique_win(unique_win&& other) noexcept : value_(other.release()) {}
    unique_win& operator=(unique_win&& other) noexcept {
        // The self-check keeps a self-move from closing the handle it is meant to keep.
        if (this != &other) reset(other.release());
        return *this;
    }
    ~unique_win() { reset(); }

    pointer get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return Traits::valid(value_); }
    pointer release() noexcept { return std::exchange(value_, Traits::invalid()); }
    void reset(pointer value = Traits::invalid()) noexcept {
        if (Traits::valid(value_)) Traits::close(value_);
        value_ = value;
    }
    // For out-parameters: releases what is held and hands out the slot.
    pointer* put() noexcept {
        reset();
        return &value_;
    }

  private:
    pointer value_ = Traits::invalid();
};

struct handle_traits {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return nullptr; }
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and other calls with null; both count
    // as empty, so neither reaches CloseHandle.
    static bool valid(pointer h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(pointer h) noexcept { CloseHandle(h); }
};

struct hkey_traits {
    using pointer = HKEY;
    static pointer invalid() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { RegCloseKey(h); }
};

template <typename T>
struct local_traits {
    using pointer = T*;
    static pointer invalid() noexcept { return nullptr; }
    static bool valid(pointer p) noexcept { return p != nullptr; }
    static void close(pointer p) noexcept { LocalFree(p); }
};

struct socket_traits {
    using pointer = SOCKET;
    static pointer invalid() noexcept { return INVALID_SOCKET; }
    static bool valid(pointer s) noexcept { return s != INVALID_SOCKET; }
    static void close(pointer s) noexcept { closesocket(s); }
};

using unique_handle = unique_win<handle_traits>;
using unique_hkey = unique_win<hkey_traits>;
template <typename T = void>
using unique_local_ptr = unique_win<local_traits<T>>;
using unique_local = unique_local_ptr<wchar_t>;
using unique_socket = unique_win<socket_traits>;

}  // namespace orvanta
