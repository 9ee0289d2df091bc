#include "platform/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanta {

boost::system::result<NativeSocket, OsError> open_loopback_listener(std::uint16_t port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return last_os_error();
    const auto fail = [listener] {
        const OsError error = last_os_error();
        ::close(listener);
        return error;
    };
    // On POSIX this only lets a restarted server rebind past TIME_WAIT; it does not let a
    // second listener share the address.
    const int reuse = 1;
    if (::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) return fail();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return fail();
    }
    if (::listen(listener, 128) != 0) return fail();
    return {boost::system::in_place_value, listener};
}

bool is_dropped_connection_error(const boost::system::error_code&) {
    // The portable codes cover what accept reports here.
    return false;
}

}  // namespace orvanta
