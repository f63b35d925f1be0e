/*
 * Plays a scripted caller against the test's clock. Deliver queues timed bytes, Receive moves
 * those that are due into the receive buffer, and the input methods call it before they look
 * there. A carrier drop is likewise a time compared with the clock, so nothing happens until the
 * test moves the clock on.
 */
#include "fakes/fake_caller_line.hpp"

namespace hk {

void FakeCallerLine::Deliver(std::string_view bytes, double afterSeconds) {
  int64_t at = clock_.MonotonicMicros() + static_cast<int64_t>(afterSeconds * 1e6);
  // Keep the script in time order so that a later Deliver with a shorter delay still
  // arrives first.
  auto it = script_.end();
  while (it != script_.begin() && std::prev(it)->atMicros > at) --it;
  // Goes behind entries of equal time, so bytes due together arrive in the order of the calls.
  script_.insert(it, Arrival{at, std::string(bytes)});
}

void FakeCallerLine::DropCarrier(double afterSeconds) {
  // Stored as an absolute time, with a negative value meaning no drop; a later call replaces an
  // earlier one.
  carrierDropAt_ = clock_.MonotonicMicros() + static_cast<int64_t>(afterSeconds * 1e6);
}

std::string FakeCallerLine::TakeSent() {
  std::string s;
  s.swap(sent_);
  return s;
}

bool FakeCallerLine::CarrierGone() {
  return carrierDropAt_ >= 0 && clock_.MonotonicMicros() >= carrierDropAt_;
}

void FakeCallerLine::Receive() {
  int64_t now = clock_.MonotonicMicros();
  // Stopping at the first entry not yet due relies on Deliver's time order.
  while (!script_.empty() && script_.front().atMicros <= now) {
    for (char c : script_.front().bytes) received_.push_back(static_cast<uint8_t>(c));
    script_.pop_front();
  }
}

void FakeCallerLine::ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity,
                             int32_t speed, int16_t flowControl) {
  open_ = true;
  ops_.push_back("open " + std::to_string(port) + " " + std::to_string(irq) + " " +
                 std::to_string(dataBits) + " " + std::to_string(parity) + " " +
                 std::to_string(speed) + " " + std::to_string(flowControl));
}

void FakeCallerLine::ComClose() {
  open_ = false;
  ops_.push_back("close");
}

void FakeCallerLine::ComFlushInput() {
  // Takes in the due bytes first so that they are discarded too; later ones stay scripted.
  Receive();
  received_.clear();
  ops_.push_back("flush-input");
}

bool FakeCallerLine::ComCharWaiting() {
  // Checked before the buffer, so a lost carrier throws even with bytes waiting. ComReadChar has
  // no such check and still hands them out.
  if (open_ && CarrierGone()) throw CarrierLoss{};
  Receive();
  return !received_.empty();
}

bool FakeCallerLine::InputPending() {
  Receive();
  return !received_.empty();
}

std::optional<uint8_t> FakeCallerLine::ComReadChar() {
  Receive();
  if (received_.empty()) return std::nullopt;
  uint8_t c = received_.front();
  received_.pop_front();
  return c;
}

void FakeCallerLine::ComSend(std::string_view text) {
  // Throws before anything is recorded, so a failed send appears in neither log.
  if (open_ && CarrierGone()) throw CarrierLoss{};
  sent_.append(text);
  ops_.push_back("send " + std::to_string(text.size()));
}

bool FakeCallerLine::ComCarrierLost() {
  return open_ && CarrierGone();
}

void FakeCallerLine::ComSetDtr(bool on) {
  dtr_ = on;
  ops_.push_back(on ? "dtr 1" : "dtr 0");
}

}  // namespace hk
