#include "platform/listener.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/handles.hpp"

namespace orvanta {

boost::system::result<NativeSocket, OsError> open_loopback_listener(std::uint16_t port) {
    WSADATA data;
    if (const int status = WSAStartup(MAKEWORD(2, 2), &data); status != 0) {
        return OsError{static_cast<std::uint32_t>(status)};
    }
    const auto failure = [] { return OsError{static_cast<std::uint32_t>(WSAGetLastError())}; };

    unique_socket listener(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (!listener) return failure();

    // Without exclusive use another local program could bind the same address (with
    // SO_REUSEADDR) and take our callers' connections.
    const BOOL exclusive = TRUE;
    if (setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
        return failure();
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return failure();
    }
    if (listen(listener.get(), 128) != 0) return failure();
    u_long non_blocking = 1;
    if (ioctlsocket(listener.get(), FIONBIO, &non_blocking) != 0) return failure();
    return {boost::system::in_place_value, listener.release()};
}

bool is_dropped_connection_error(const boost::system::error_code& ec) {
    // Wine completes the accept of a connection reset while it waited in the backlog with
    // ERROR_UNEXP_NET_ERR (Windows' ERROR_NETNAME_DELETED already arrives as connection_aborted).
    return ec.category() == boost::system::system_category() && ec.value() == ERROR_UNEXP_NET_ERR;
}

}  // namespace orvanta
