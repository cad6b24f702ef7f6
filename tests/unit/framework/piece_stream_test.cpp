// The scheme's response stream: every read, however large the buffer, gives at most one small
// piece, and the pieces together are the body, byte for byte.
#include "framework/piece_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pelmox::framework {
namespace {

std::vector<std::uint8_t> body_of(std::size_t size) {
  std::vector<std::uint8_t> body(size);
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  return body;
}

struct Read {
  std::vector<std::uint8_t> bytes;
  std::size_t largest_piece = 0;
};

// Reads the stream to its end with a 64 KiB buffer, as WebKit would ask for more than a piece.
Read read_all(GInputStream* stream, bool asynchronous) {
  Read out;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    gssize got = 0;
    if (asynchronous) {
      struct Wait {
        GMainLoop* loop;
        gssize got = -1;
      } wait{g_main_loop_new(nullptr, FALSE)};
      g_input_stream_read_async(
          stream, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* w = static_cast<Wait*>(data);
            w->got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
            g_main_loop_quit(w->loop);
          },
          &wait);
      g_main_loop_run(wait.loop);
      g_main_loop_unref(wait.loop);
      got = wait.got;
    } else {
      got = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr);
    }
    if (got <= 0) {
      EXPECT_EQ(got, 0);
      return out;
    }
    out.largest_piece = std::max(out.largest_piece, static_cast<std::size_t>(got));
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + got);
  }
}

TEST(PieceStream, ReadsGiveSmallPiecesThatMakeUpTheBody) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kSchemePiece, kSchemePiece + 1, std::size_t{3u << 20}}) {
    for (bool asynchronous : {false, true}) {
      const std::vector<std::uint8_t> body = body_of(size);
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      GInputStream* stream = piece_stream_new(bytes);
      g_bytes_unref(bytes);  // the stream holds its own reference
      const Read read = read_all(stream, asynchronous);
      g_object_unref(stream);
      EXPECT_EQ(read.bytes, body) << size << (asynchronous ? " asynchronous" : "");
      EXPECT_EQ(read.largest_piece, std::min(size, kSchemePiece)) << size;
    }
  }
}

}  // namespace
}  // namespace pelmox::framework
