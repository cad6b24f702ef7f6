// The body of a scheme response as a stream that hands out small pieces.
//
// WebKit reads a response of our scheme piece by piece and sends each piece to the page's web
// process as a message of its own. A message over about 4 KB goes through shared memory that
// is mapped and unmapped for that one piece, which costs far more than the copy: 3 MiB in
// WebKit's own 8 KiB reads took 80 ms here, in pieces of 3.5 KiB 19 ms (4,050 bytes: 130 ms).
#pragma once

#include <gio/gio.h>

#include <cstddef>

namespace pelmox::framework {

// Below the size at which WebKit moves a message into shared memory, with room for the
// message's own header.
inline constexpr std::size_t kSchemePiece = 3584;

// A memory stream over `bytes` (referenced, not copied) whose reads give at most kSchemePiece
// bytes each. The caller owns the returned stream.
GInputStream* piece_stream_new(GBytes* bytes);

}  // namespace pelmox::framework
