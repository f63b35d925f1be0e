#include "terminal/telnet_line.hpp"

namespace hk {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

bool WeDo(uint8_t option) {
  return option == TelnetLine::kOptEcho || option == TelnetLine::kOptSga ||
         option == TelnetLine::kOptBinary;
}

bool TheyMay(uint8_t option) {
  return option == TelnetLine::kOptSga || option == TelnetLine::kOptBinary;
}

}  // namespace

TelnetLine::TelnetLine(std::unique_ptr<CallerLine> inner)
    : ForwardingLine(std::move(inner)), inner_(Below()) {}

TelnetLine::~TelnetLine() = default;

void TelnetLine::ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
                         int16_t flowControl) {
  softwareFlow_ = flowControl == 1 || flowControl == 3;
  // XON and XOFF are looked for here, after decoding; the line below must pass them.
  const int16_t below = flowControl == 1 ? 0 : flowControl == 3 ? 2 : flowControl;
  inner_->ComOpen(port, irq, dataBits, parity, speed, below);
  paused_ = false;
  if (offered_) return;
  offered_ = true;
  ours_[kOptEcho] = ours_[kOptSga] = ours_[kOptBinary] = Opt::WantYes;
  theirs_[kOptSga] = theirs_[kOptBinary] = Opt::WantYes;
  // Opening reports no lost carrier: ComCarrierLost and the next ComSend tell.
  try {
    SendCommand(kWill, kOptEcho);
    SendCommand(kWill, kOptSga);
    SendCommand(kDo, kOptSga);
    SendCommand(kWill, kOptBinary);
    SendCommand(kDo, kOptBinary);
  } catch (const CarrierLoss&) {
  }
}

void TelnetLine::ComClose() {
  SendHeldQuietly();
  paused_ = false;
  inner_->ComClose();
}

void TelnetLine::ComFlushInput() {
  // Only the caller's data is dropped: telnet commands waiting among it are still answered,
  // and a command the flush would cut in two still completes with the bytes that follow.
  // A bounded amount is decoded, so a flood cannot hold the door here.
  try {
    for (size_t n = 0; n < 16 * kReceiveBufferBytes && inner_->ComCharWaiting(); ++n) {
      if (const std::optional<uint8_t> byte = inner_->ComReadChar()) Decode(*byte);
      if (count_ == received_.size()) count_ = 0;
    }
  } catch (const CarrierLoss&) {
    // Left for ComCarrierLost and the next ComSend or ComCharWaiting to report.
  }
  head_ = 0;
  count_ = 0;
}

void TelnetLine::Pull(bool mayThrow) {
  try {
    for (size_t n = 0;
         n < kReceiveBufferBytes && count_ < received_.size() && inner_->ComCharWaiting(); ++n) {
      if (const std::optional<uint8_t> byte = inner_->ComReadChar()) Decode(*byte);
    }
  } catch (const CarrierLoss&) {
    if (mayThrow) throw;
  }
}

bool TelnetLine::ComCharWaiting() {
  Pull(true);
  if (inner_->ComCarrierLost()) throw CarrierLoss{};
  return count_ > 0;
}

std::optional<uint8_t> TelnetLine::ComReadChar() {
  if (count_ == 0) Pull(false);
  if (count_ == 0) return std::nullopt;
  const uint8_t byte = received_[head_];
  head_ = (head_ + 1) % received_.size();
  --count_;
  return byte;
}

void TelnetLine::Decode(uint8_t byte) {
  switch (state_) {
    case State::Data:
      if (byte == kIac) {
        state_ = State::Iac;
      } else {
        Deliver(byte);
        if (byte == kCr) state_ = State::Cr;
      }
      return;
    case State::Cr:
      // The client's end of line: CR NUL and CR LF are one CR.
      state_ = State::Data;
      if (byte != 0 && byte != kLf) Decode(byte);
      return;
    case State::Iac:
      state_ = State::Data;
      if (byte == kIac) {
        Deliver(kIac);
      } else if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
        verb_ = byte;
        state_ = State::Verb;
      } else if (byte == kSb) {
        sbBytes_ = 0;
        state_ = State::Sb;
      }
      // Any other command (NOP, AYT, GA, ...) means nothing to the door.
      return;
    case State::Verb:
      state_ = State::Data;
      Negotiate(verb_, byte);
      return;
    case State::Sb:
      if (byte == kIac) {
        state_ = State::SbIac;
      } else if (++sbBytes_ > kMaxSubnegotiation) {
        // A subnegotiation without end must not swallow the caller's input for ever.
        state_ = State::Data;
      }
      return;
    case State::SbIac:
      state_ = byte == kIac ? State::Sb : State::Data;
      return;
  }
}

void TelnetLine::Deliver(uint8_t byte) {
  if (softwareFlow_ && (byte == kXon || byte == kXoff)) {
    paused_ = byte == kXoff;
    return;
  }
  if (count_ == received_.size()) return;
  received_[(head_ + count_) % received_.size()] = byte;
  ++count_;
}

void TelnetLine::Negotiate(uint8_t verb, uint8_t option) {
  const bool enable = verb == kDo || verb == kWill;
  const bool oursSide = verb == kDo || verb == kDont;
  Opt& state = oursSide ? ours_[option] : theirs_[option];
  const bool supported = oursSide ? WeDo(option) : TheyMay(option);
  const uint8_t yes = oursSide ? kWill : kDo;
  const uint8_t no = oursSide ? kWont : kDont;
  if (enable) {
    if (state == Opt::WantYes) {
      state = Opt::Yes;  // the answer to our own offer
    } else if (state == Opt::No) {
      if (supported) state = Opt::Yes;
      SendCommand(supported ? yes : no, option);
    }
  } else {
    if (state == Opt::Yes) SendCommand(no, option);
    state = Opt::No;
  }
}

void TelnetLine::SendCommand(uint8_t verb, uint8_t option) {
  const char command[3] = {static_cast<char>(kIac), static_cast<char>(verb),
                           static_cast<char>(option)};
  inner_->ComSend(std::string_view(command, 3));
}

void TelnetLine::ComSend(std::string_view text) {
  std::string escaped;
  if (text.find(static_cast<char>(kIac)) != std::string_view::npos) {
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
      escaped += c;
      if (static_cast<uint8_t>(c) == kIac) escaped += c;
    }
    text = escaped;
  }
  if (!paused_) {
    SendHeld();
    inner_->ComSend(text);
    return;
  }
  if (inner_->ComCarrierLost()) {
    held_.clear();
    throw CarrierLoss{};
  }
  held_.append(text);
  if (held_.size() > kMaxHeldBytes) {
    paused_ = false;
    SendHeld();
  }
}

void TelnetLine::SendHeld() {
  if (held_.empty()) return;
  std::string out;
  out.swap(held_);
  inner_->ComSend(out);
}

void TelnetLine::SendHeldQuietly() {
  try {
    SendHeld();
  } catch (const CarrierLoss&) {
    // Left for ComCarrierLost and the next ComSend or ComCharWaiting to report.
  }
}

void TelnetLine::ComSetDtr(bool on) {
  if (!on) SendHeldQuietly();
  inner_->ComSetDtr(on);
}

void TelnetLine::Flush() {
  Pull(false);
  if (!paused_) SendHeldQuietly();
  inner_->Flush();
}

}  // namespace hk
