#include "terminal/key_decoder.hpp"

#include <string>

#include "terminal/key_sequences.hpp"

namespace hk {

namespace key {

uint8_t AltScan(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return 0;
  const char alt[2] = {'\x1B', letter};
  return SequenceScan(std::string_view(alt, 2));
}

std::string Extended(uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

}  // namespace key

namespace {

constexpr uint8_t kEsc = 0x1B;
// The longest sequence kept; a longer one is garbage and is skipped to its end.
constexpr size_t kMaxSequence = 32;

// The key string of one byte typed on its own.
std::string SingleKey(uint8_t byte) {
  switch (byte) {
    case 0:
      return key::Extended(0x03);  // Ctrl-@: the PC reports it as an extended key
    case 10:
    case 13:
      return "\r";  // the terminal's Enter, whichever it sends
    case 127:
      return "\b";  // the terminal's Backspace
    default:
      return std::string(1, static_cast<char>(byte));
  }
}

// Bytes that may stand between a sequence's introducer and its final byte.
bool IsParameterByte(uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}
bool IsFinalByte(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// The key of a complete CSI sequence (ESC [ params final), or 0 for one we do not know.
uint8_t CsiKey(std::string_view params, char final) {
  // Private markers (mouse and focus reports) and intermediates mean no key of ours.
  for (char c : params)
    if (!((c >= '0' && c <= '9') || c == ';')) return 0;
  int values[2] = {0, 0};
  int count = 0;
  for (char c : params) {
    if (c == ';') {
      if (++count >= 2) break;
    } else if (values[count] < 1000) {
      values[count] = values[count] * 10 + (c - '0');
    }
  }
  // The table's plain form: ESC [ n ~ by the first number; ESC [ letter, with the Ctrl
  // parameter where the table has the Ctrl key, the other parameters dropped.
  if (final == '~') return SequenceScan("\x1B[" + std::to_string(values[0]) + "~");
  if (values[1] == 5) {
    if (uint8_t scan = SequenceScan(std::string("\x1B[1;5") + final)) return scan;
  }
  return SequenceScan(std::string("\x1B[") + final);
}

// The key of a complete SS3 sequence (ESC O [params] final), or 0.
uint8_t Ss3Key(char final) {
  return SequenceScan(std::string("\x1BO") + final);
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, int64_t nowMicros) {
  if (discarding_) {
    // Skipping the rest of an over-long sequence: up to its final byte, or up to a byte
    // that cannot belong to it, which is then a key of its own.
    if (IsParameterByte(byte)) return;
    discarding_ = false;
    if (IsFinalByte(byte)) return;
  }
  if (pending_.empty()) {
    if (byte == kEsc) {
      pending_ += static_cast<char>(byte);
      pendingSince_ = nowMicros;
    } else {
      keys_.push_back(SingleKey(byte));
    }
    return;
  }
  pending_ += static_cast<char>(byte);
  Decode(nowMicros, 0, false);
}

void KeyDecoder::Decode(int64_t nowMicros, int64_t escTimeoutMicros, bool flushEsc) {
  if (pending_.empty()) return;
  if (flushEsc) {
    if (nowMicros - pendingSince_ < escTimeoutMicros) return;
    // Nothing more came in time: a lone Esc is the Esc key, and ESC O was Alt-O; any
    // other unfinished sequence is dropped.
    if (pending_.size() == 1) {
      keys_.push_back("\x1B");
    } else if (pending_ == "\x1BO") {
      keys_.push_back(key::Extended(key::AltScan('O')));
    }
    pending_.clear();
    return;
  }
  if (pending_.size() < 2) return;

  const uint8_t second = static_cast<uint8_t>(pending_[1]);
  const uint8_t last = static_cast<uint8_t>(pending_.back());
  auto finish = [&](uint8_t scan) {
    if (scan != 0) keys_.push_back(key::Extended(scan));
    pending_.clear();
  };

  if (pending_.size() == 2) {
    if (second == '[' || second == 'O') return;  // a sequence follows
    if (second == kEsc) {
      // The first Esc was a key of its own; the second may start a sequence.
      keys_.push_back("\x1B");
      pending_.resize(1);
      pendingSince_ = nowMicros;
      return;
    }
    if (key::AltScan(static_cast<char>(second)) != 0)
      return finish(key::AltScan(static_cast<char>(second)));
    if (second < 0x20 || second >= 0x7F) {
      // Esc followed at once by a control or a high byte: both are keys.
      keys_.push_back("\x1B");
      pending_.clear();
      keys_.push_back(SingleKey(second));
      return;
    }
    return finish(0);  // Alt with a key that has no PC scan code here
  }

  // The Linux console's F1-F5: ESC [ [ A..E.
  if (second == '[' && pending_[2] == '[') {
    if (pending_.size() == 3) return;
    return finish(SequenceScan(pending_));
  }

  if (IsParameterByte(last)) {
    if (pending_.size() >= kMaxSequence) {
      pending_.clear();
      discarding_ = true;
    }
    return;
  }
  if (IsFinalByte(last)) {
    std::string_view params(pending_.data() + 2, pending_.size() - 3);
    if (second == '[') return finish(CsiKey(params, static_cast<char>(last)));
    for (char c : params)
      if (!((c >= '0' && c <= '9') || c == ';')) return finish(0);
    return finish(Ss3Key(static_cast<char>(last)));
  }
  // A byte that cannot be part of a sequence ends it unfinished; the byte counts anew.
  pending_.clear();
  Feed(last, nowMicros);
}

std::optional<std::string> KeyDecoder::Next(int64_t nowMicros, int64_t escTimeoutMicros) {
  if (keys_.empty()) Decode(nowMicros, escTimeoutMicros, true);
  if (keys_.empty()) return std::nullopt;
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

}  // namespace hk
