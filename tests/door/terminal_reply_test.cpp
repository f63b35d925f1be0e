// The start-up's questions to the caller's terminal end at their deadline whatever the
// caller sends meanwhile.
#include "door/terminal_reply.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/clock_helpers.hpp"
#include "door/startup.hpp"
#include "door/utf8_path.hpp"
#include "door_fixture.hpp"

namespace hk::test {
namespace {

// A caller who sends without pause: `first`, then 'A' after 'A' for 30 seconds, each
// byte taking 10 microseconds of the door's clock to read (a line that never runs dry).
class FloodLine : public FakeCallerLine {
 public:
  FloodLine(FakeClock& clock, std::string first) : FakeCallerLine(clock), clock_(clock) {
    first_ = std::move(first);
  }
  bool ComCharWaiting() override {
    FakeCallerLine::ComCharWaiting();
    return clock_.MonotonicMicros() < 30'000'000;
  }
  std::optional<uint8_t> ComReadChar() override {
    if (!ComCharWaiting()) return std::nullopt;
    clock_.AdvanceMicros(10);
    ++read_;
    return at_ < first_.size() ? static_cast<uint8_t>(first_[at_++]) : 'A';
  }
  long Read() const { return read_; }

 private:
  FakeClock& clock_;
  std::string first_;
  size_t at_ = 0;
  long read_ = 0;
};

struct FloodCase {
  const char* name;
  std::string first;                   // the terminal's answer ahead of the flood
  std::function<void(Door&)> probe;    // the question asked
  int64_t endsBy;                      // the door's clock afterwards, at most
  std::function<bool(Door&)> outcome;  // what the probe found
};

TEST(TerminalReply, EachProbeEndsAtItsDeadlineUnderAFlood) {
  const int64_t deadline = WaitSecondsMicros(2);
  const FloodCase cases[] = {
      {"the ANSI probe, unanswered", "", [](Door& d) { DetectAnsi(d); }, deadline + 100,
       [](Door& d) { return !d.drop.GraphicsOn; }},
      {"the ANSI probe, answered at once", "\x1B[1;1R", [](Door& d) { DetectAnsi(d); }, 1000,
       [](Door& d) { return d.drop.GraphicsOn; }},
      {"the UTF-8 path probe, unanswered", "", [](Door& d) { DetectUtf8Path(d, true); },
       deadline + 100, [](Door& d) { return d.term.encoding == CallerEncoding::Cp437; }},
      {"the UTF-8 path probe, answered at once", "\x1B[5;7R\x1B[2;2R",
       [](Door& d) { DetectUtf8Path(d, true); }, 1000,
       [](Door& d) { return d.term.encoding == CallerEncoding::Utf8; }},
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    FloodLine line(t.clock, c.first);
    line.ComOpen(1, 0, 8, 0, 0, 3);
    Door d(line, t.console, t.keyboard, t.clock, t.fs);
    d.drop = t.door.drop;
    d.term = t.door.term;
    d.time = t.door.time;
    d.identity = t.door.identity;
    d.drop.GraphicsOn = false;
    c.probe(d);
    EXPECT_LE(t.clock.MonotonicMicros(), c.endsBy);
    EXPECT_TRUE(c.outcome(d));
    EXPECT_GT(line.Read(), 0);
  }
}

}  // namespace
}  // namespace hk::test
