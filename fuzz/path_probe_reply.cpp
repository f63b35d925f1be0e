// The path probe's reply reader (PathProbeReply) on arbitrary caller bytes.
//
// Input: one control byte (seeds the chunk sizes), then the bytes. The outcome must not
// depend on how the bytes are cut into reads; the reader takes all bytes while incomplete
// and stops right after a report's R; numbers stay bounded; and after any bytes that held
// no complete report, a real terminal's two reports are still read as UTF-8.

#include <optional>
#include <string>

#include "fuzz/fuzz_door.hpp"
#include "terminal/path_probe.hpp"

namespace {

struct Outcome {
  size_t taken = 0;
  bool complete = false;
  bool utf8 = false;
  std::optional<hk::CursorPosition> origin;
  bool operator==(const Outcome&) const = default;
};

// What the reader made of the bytes it took.
Outcome Summary(const hk::PathProbeReply& r, size_t taken) {
  return {taken, r.Complete(), r.Utf8(), r.Origin()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const uint8_t seed = in.Byte();
  const std::string_view bytes = in.Rest();

  hk::PathProbeReply whole;
  const Outcome o = Summary(whole, whole.Feed(bytes));
  hk::PathProbeReply chunked;
  size_t taken = 0;
  hk::fuzz::InChunks(bytes, seed, [&](std::string_view chunk) { taken += chunked.Feed(chunk); });
  if (Summary(chunked, taken) != o) hk::fuzz::Finding("the outcome depends on the reads");

  if (o.utf8 && !o.complete) hk::fuzz::Finding("UTF-8 from an incomplete reply");
  if (!o.complete && o.taken != bytes.size()) hk::fuzz::Finding("bytes left while incomplete");
  if (o.complete && (o.taken == 0 || bytes[o.taken - 1] != 'R'))
    hk::fuzz::Finding("a complete reply that does not end at an R");
  if (o.origin && (o.origin->row < 1 || o.origin->row > hk::PathProbeReply::kMaxNumber ||
                   o.origin->column < 1 || o.origin->column > hk::PathProbeReply::kMaxNumber))
    hk::fuzz::Finding("an unbounded position");

  if (!o.complete) {
    const std::string rest = o.origin ? "\x1B[2;2R" : "\x1B[5;17R\x1B[2;2R";
    whole.Feed(rest);
    if (!whole.Utf8()) hk::fuzz::Finding("a real reply after other bytes was not read");
  }
  return 0;
}
