#include "framework/piece_stream.hpp"

#include <algorithm>

namespace pelmox::framework {
namespace {

// A GMemoryInputStream whose read is capped. Its asynchronous and non-blocking reads go
// through the same read function, so the cap holds on every road WebKit takes.
struct PieceStream {
  GMemoryInputStream parent;
};

struct PieceStreamClass {
  GMemoryInputStreamClass parent_class;
};

G_DEFINE_TYPE(PieceStream, pelmox_piece_stream, G_TYPE_MEMORY_INPUT_STREAM)

gssize read_piece(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  GInputStreamClass* memory = G_INPUT_STREAM_CLASS(pelmox_piece_stream_parent_class);
  return memory->read_fn(stream, buffer, std::min<gsize>(count, kSchemePiece), cancellable, error);
}

void pelmox_piece_stream_class_init(PieceStreamClass* klass) { G_INPUT_STREAM_CLASS(klass)->read_fn = read_piece; }

void pelmox_piece_stream_init(PieceStream* /*stream*/) {}

}  // namespace

GInputStream* piece_stream_new(GBytes* bytes) {
  auto* stream = G_INPUT_STREAM(g_object_new(pelmox_piece_stream_get_type(), nullptr));
  g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
  return stream;
}

}  // namespace pelmox::framework
