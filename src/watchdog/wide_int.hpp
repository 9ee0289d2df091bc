#pragma once

#include <cstdint>

namespace orvanta {

// Marker times run past the 64-bit millisecond range before they are judged, so the arithmetic
// needs 128 bits. GCC and Clang have a native type; this is the one place that names it.
#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 Int128;
#else
#error "a 128-bit integer type is needed: add a small class here for this compiler"
#endif

}  // namespace orvanta
