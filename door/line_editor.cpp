#include "door/line_editor.hpp"

namespace hk {

namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kDel = 127;

// The cursor words of the caller's keys.
const char* CursorWord(int code) {
  switch (code) {
    case 'H':
      return "UP";
    case 'P':
      return "DOWN";
    case 'K':
      return "LEFT";
    case 'M':
      return "RIGHT";
    default:
      return nullptr;
  }
}

// Codes 32-126 are characters the input takes; 128-255 never are (the caller's 127 is
// a backspace, the local keyboard's Backspace is 8).
bool IsCharacter(int c) {
  return c > 31 && c < 127;
}

// Code of a one-character key string; -1 for none or an extended key.
int CharOf(std::string_view key) {
  return key.size() == 1 ? static_cast<uint8_t>(key[0]) : -1;
}

}  // namespace

bool LineEditor::CallerKeyDue(int64_t nowMicros) const {
  return hold_.Due(nowMicros);
}

LineEditor::Step LineEditor::Push(const Keys& keys) {
  Step step;
  if (keys.fromLine != 0) hold_.Take(keys.fromLine, keys.nowMicros);
  int code = hold_.Next(keys.nowMicros);
  // Today's terminals send DEL for their Backspace key: it is the caller's backspace.
  if (code == kDel) code = kBackspace;
  if (code != 0) step.callerKey.assign(1, static_cast<char>(code));
  // Control characters from the caller other than backspace and Enter mean nothing.
  const bool callerTaken = code >= 32 || code == kBackspace || code == kEnter;
  const int callerChar = callerTaken ? code : -1;
  // A DEL from a watcher's keys, as the caller's.
  step.localKey = keys.local == "\x7F" ? std::string_view("\b") : keys.local;
  const int localChar = CharOf(step.localKey);
  // The keyboard time-out counts from the last key taken: a printable character, Enter
  // or backspace of the caller, or any key of the sysop.
  step.activity = callerChar == kBackspace || callerChar == kEnter || IsCharacter(callerChar) ||
                  !step.localKey.empty();

  if (rules_.cursorWords) {
    if (const char* word = CursorWord(code)) {
      text_ = word;
      step.end = End::kLine;
      return step;
    }
  }
  if ((callerChar == kBackspace || localChar == kBackspace) && !text_.empty()) {
    text_.pop_back();
    step.echo = Echo::kErase;
    return step;
  }
  if (callerChar == kEnter || localChar == kEnter) {
    step.end = End::kLine;
    return step;
  }
  const bool localPrintable = IsCharacter(localChar);
  if ((localPrintable || IsCharacter(callerChar)) && text_.size() < kMaxLength) {
    step.echoed = static_cast<char>(localPrintable ? localChar : callerChar);
    step.echo = Echo::kCharacter;
    text_ += step.echoed;
  }
  return step;
}

LineEditor::Step LineEditor::Echoed(int16_t column) {
  Step step;
  if (column >= 80) {
    const size_t space = text_.rfind(' ');
    if (space != std::string::npos) {
      step.tail = std::string_view(text_).substr(space + 1);
      step.tailColumn = static_cast<int16_t>(column - static_cast<int>(step.tail.size()));
      step.end = End::kWrapped;
      return step;
    }
  }
  if (rules_.maxLen > 0 && text_.size() >= static_cast<size_t>(rules_.maxLen))
    step.end = End::kLine;
  return step;
}

}  // namespace hk
