// The caller is never the sysop: every byte value and every key sequence the sysop's
// keyboard decoder knows, sent by the caller, is at most typed text. None reaches the
// sysop key table (time and level keys, toggles, help page, chat, shell, F8).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "door/input.hpp"
#include "door_fixture.hpp"
#include "terminal/key_sequences.hpp"

namespace hk::test {
namespace {

// What the sysop keys can change, taken before and after the caller's bytes.
struct SysopEffects {
  int16_t TimeAdjust;
  bool PrinterOn, PageBellOn, CallerAlarmOn, LocalDisplayOn;
  bool InChat;
  int16_t StatusHelpShown;
  int32_t SecurityLevel;
  std::string PcbSysopNextFlag;
  bool CreditShown;
  bool operator==(const SysopEffects&) const = default;
};

// Shown when a check fails.
void PrintTo(const SysopEffects& e, std::ostream* os) {
  *os << "TimeAdjust " << e.TimeAdjust << ", SecurityLevel " << e.SecurityLevel << ", PrinterOn "
      << e.PrinterOn << ", PageBellOn " << e.PageBellOn << ", CallerAlarmOn " << e.CallerAlarmOn
      << ", LocalDisplayOn " << e.LocalDisplayOn << ", InChat " << e.InChat << ", StatusHelpShown "
      << e.StatusHelpShown << ", PcbSysopNextFlag \"" << e.PcbSysopNextFlag << "\", credit shown "
      << e.CreditShown;
}

SysopEffects Take(DoorRig& r) {
  const DropFileRecord& s = r.s;
  bool credit = false;
  for (int row = 1; row <= 25; ++row)
    credit = credit || r.t.console.RowText(row).find("CREDIT-TEXT-MARK") != std::string::npos;
  return {s.TimeAdjust, s.PrinterOn,         s.PageBellOn,    s.CallerAlarmOn,    s.LocalDisplayOn,
          r.d.inChat,   r.d.statusHelpShown, s.SecurityLevel, s.PcbSysopNextFlag, credit};
}

// A door on a PCBOARD.SYS run (so that Alt-N and Alt-X have an effect too) whose shell
// hook notes a call; credit text shown by Ctrl-Right.
struct CallerRig : DoorRig {
  bool shellRan = false;
  std::string text;  // what the last input returned
  CallerRig() {
    s.DropFileKind = 1;
    s.SecurityLevel = 50;
    s.PrinterOn = false;
    s.PageBellOn = false;
    s.CallerAlarmOn = false;
    s.PcbSysopNextFlag = " ";
    d.identity.AuthorCreditText = "CREDIT-TEXT-MARK";
    d.runShell = [this] { shellRan = true; };
  }
  // One line input of `bytes` from the caller, ended by Enter (added unless the bytes
  // end with it) or the call's time-out.
  void Type(const std::string& bytes) {
    t.line.Deliver(!bytes.empty() && bytes.back() == '\r' ? bytes : bytes + "\r");
    text = GetInput(d, {.timeOut = 3, .fg = kWhite});
  }
  void ExpectUntouched(const SysopEffects& before, const std::string& what) {
    EXPECT_EQ(Take(*this), before) << what;
    EXPECT_FALSE(shellRan) << what;
    const std::string sent = t.line.Sent();
    EXPECT_EQ(sent.find("Sysop CHAT"), std::string::npos) << what;
    EXPECT_EQ(sent.find("Sysop has exited to DOS"), std::string::npos) << what;
    EXPECT_EQ(sent.find("Thank you for using"), std::string::npos) << what;
    EXPECT_FALSE(d.inChat) << what;
  }
};

std::string Hex(const std::string& bytes) {
  std::string out;
  static const char* kDigits = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

TEST(CallerNotSysop, NoByteValueFromTheCallerActsAsASysopKey) {
  CallerRig r;
  const SysopEffects before = Take(r);
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    // An F8 reaching the table would end the program: that is a failure here too.
    EXPECT_NO_THROW(r.Type(one)) << "byte " << b;
    r.ExpectUntouched(before, "byte " + std::to_string(b));
    // Printable bytes 32-126 are the caller's text; nothing else is kept (127 is the
    // caller's backspace, on an empty line here).
    const std::string want = (b >= 32 && b <= 126) ? one : "";
    EXPECT_EQ(r.text, want) << "byte " << b;
  }
  // All of them at once, in one line.
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != 13) all += static_cast<char>(b);
  EXPECT_NO_THROW(r.Type(all));
  r.ExpectUntouched(before, "all bytes in one line");
}

TEST(CallerNotSysop, KeySequencesOfTheSysopKeyboardAreOnlyTextFromTheCaller) {
  // What xterm, tmux and the Linux console send for the sysop keys (the decoder's table,
  // Alt also with upper-case letters), a lone Esc, and the PC key strings (NUL + scan
  // code) of every key in the table, which the sysop key table works on.
  std::vector<std::string> sequences;
  std::vector<uint8_t> scans;
  for (const KeySequence& k : kKeySequences) {
    sequences.emplace_back(k.bytes);
    if (k.bytes.size() == 2 && k.bytes[1] >= 'a' && k.bytes[1] <= 'z')
      sequences.push_back(std::string("\x1B") + static_cast<char>(k.bytes[1] - 'a' + 'A'));
    if (std::find(scans.begin(), scans.end(), k.scan) == scans.end()) scans.push_back(k.scan);
  }
  sequences.push_back("\x1B");
  for (uint8_t scan : scans) sequences.push_back(key::Extended(scan));

  CallerRig r;
  const SysopEffects before = Take(r);
  for (const std::string& seq : sequences) {
    EXPECT_NO_THROW(r.Type(seq)) << Hex(seq);
    r.ExpectUntouched(before, Hex(seq));
    std::string text;
    for (unsigned char c : seq)
      if (c >= 32 && c <= 126) text += static_cast<char>(c);
    EXPECT_EQ(r.text, text) << Hex(seq);
  }
}

TEST(CallerNotSysop, TheSameKeysFromTheLocalKeyboardDoReachTheTable) {
  // The checks above can fail: the sysop's own Up, F3 and Ctrl-Right change what they watch.
  CallerRig r;
  const SysopEffects before = Take(r);
  r.t.keyboard.Press(Ext(key::kUp));
  r.t.keyboard.Press(Ext(key::kF3));
  r.t.keyboard.Press(Ext(key::kCtrlRight));
  r.t.line.Deliver("\r", 0.5);
  GetInput(r.d, {.timeOut = 3, .fg = kWhite});
  const SysopEffects after = Take(r);
  EXPECT_EQ(after.TimeAdjust, before.TimeAdjust - 5);
  EXPECT_NE(after.PrinterOn, before.PrinterOn);
  EXPECT_TRUE(after.CreditShown);
}

}  // namespace
}  // namespace hk::test
