#include "door/startup_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/text.hpp"

namespace hk::test {
namespace {

// The options in one line: the configuration path, then every word that was taken.
std::string Summary(const StartupOptions& o) {
  std::string out = "[" + o.configPath + "]";
  if (o.local) out += " local";
  if (o.stdio) out += " stdio";
  if (o.telnet) out += " telnet";
  if (o.handle) out += " handle=" + std::to_string(*o.handle);
  if (o.tcpPort) out += " tcp=" + std::to_string(*o.tcpPort);
  if (o.encoding) out += " " + ToLower(RuleOf(*o.encoding).word);
  if (o.irqGiven) out += o.irqFromEnvironment ? " irq=env" : " irq=" + std::to_string(o.irqDigit);
  return out;
}

TEST(StartupOptions, KeywordsAreWholeWordsInAnyCase) {
  struct Case {
    const char* commandLine;
    const char* options;
  };
  const Case cases[] = {
      {"", "[]"},
      {"   ", "[]"},
      {"SPLIT.CFG", "[SPLIT.CFG]"},
      {"  node1.cfg   STDIO  ", "[node1.cfg] stdio"},
      // No path makes a keyword, whatever letters its directories have.
      {"/usr/local/etc/node1.cfg STDIO", "[/usr/local/etc/node1.cfg] stdio"},
      {"/srv/telnet/node1.cfg", "[/srv/telnet/node1.cfg]"},
      {"/bbs/stdio/tcp=23/handle=4/utf8/cp437/x.cfg",
       "[/bbs/stdio/tcp=23/handle=4/utf8/cp437/x.cfg]"},
      {"D:\\LOCALBBS\\SPLIT.CFG", "[D:\\LOCALBBS\\SPLIT.CFG]"},
      // Nor does a longer word that holds one.
      {"x.cfg LOCALE STDIO2 XTELNET UTF8X", "[x.cfg]"},
      {"x.cfg local", "[x.cfg] local"},
      {"x.cfg Telnet hAnDlE=5", "[x.cfg] telnet handle=5"},
      {"x.cfg tcp=2323 TELNET", "[x.cfg] telnet tcp=2323"},
      {"x.cfg HANDLE=", "[x.cfg] handle=0"},
      {"x.cfg HANDLE=3 handle=4 TCP=23 tcp=24", "[x.cfg] handle=3 tcp=23"},
      {"x.cfg STDIO utf8", "[x.cfg] stdio utf8"},
      {"x.cfg STDIO Cp437", "[x.cfg] stdio cp437"},
      // Of two encodings named, CP437 counts, in either order: the bytes stay as they are.
      {"x.cfg UTF8 cp437", "[x.cfg] cp437"},
      {"x.cfg CP437 utf8 UTF8", "[x.cfg] cp437"},
      // A keyword in the first place is no configuration path.
      {"LOCAL", "[] local"},
      {"local x.cfg", "[] local"},
      {"STDIO", "[] stdio"},
      // The serial IRQ: one digit after "/", or the environment for "%IRQ%".
      {"split.cfg /4", "[split.cfg] irq=4"},
      {"SPLIT.CFG /12", "[SPLIT.CFG] irq=1"},
      {"SPLIT.CFG /%irq%", "[SPLIT.CFG] irq=env"},
      {"SPLIT.CFG /3 %IRQ%", "[SPLIT.CFG] irq=env"},
      {"SPLIT.CFG /3 /5", "[SPLIT.CFG] irq=3"},
      {"SPLIT.CFG /", "[SPLIT.CFG] irq=0"},
      {"SPLIT.CFG %IRQ%", "[SPLIT.CFG]"},
      {"/srv/bbs/4/split.cfg STDIO", "[/srv/bbs/4/split.cfg] stdio"},
      {"/srv/%IRQ%/split.cfg", "[/srv/%IRQ%/split.cfg]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Summary(ParseCommandLine(c.commandLine)), c.options) << c.commandLine;
  }
}

// Each caller encoding's word is a keyword in any case, and names that encoding.
TEST(StartupOptions, EveryCallerEncodingIsNamedByItsWord) {
  for (const CallerEncodingRule& r : CallerEncodingRules()) {
    for (const std::string& word : {std::string(r.word), ToLower(r.word)}) {
      SCOPED_TRACE(word);
      const StartupOptions o = ParseCommandLine("x.cfg " + word);
      EXPECT_EQ(o.configPath, "x.cfg");
      ASSERT_TRUE(o.encoding.has_value());
      EXPECT_EQ(*o.encoding, r.encoding);
      EXPECT_EQ(ParseCommandLine(word).configPath, "");
    }
  }
}

// The order on the command line does not matter: a handle goes before TCP, and TCP before STDIO.
// TELNET names no line of its own, so alone it leaves the serial one.
TEST(StartupOptions, TheNamedLineGoesHandleTcpStdio) {
  struct Case {
    const char* commandLine;
    LineKind line;
  };
  const Case cases[] = {
      {"x.cfg", LineKind::Serial},
      {"x.cfg TELNET", LineKind::Serial},
      {"x.cfg STDIO", LineKind::Stdio},
      {"x.cfg STDIO TCP=23", LineKind::Tcp},
      {"x.cfg TCP=23 HANDLE=3 STDIO", LineKind::Handle},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.commandLine).NamedLine(), c.line) << c.commandLine;
  }
}

// Several blanks in a row, or blanks at either end, give no empty words, and an empty line gives
// no words at all.
TEST(StartupOptions, WordsAreTheArgumentsSplitAtBlanks) {
  EXPECT_EQ(CommandLineWords("  a  b c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(CommandLineWords(""), std::vector<std::string>{});
  EXPECT_EQ(Summary(ParseStartupOptions({"/usr/local/x.cfg", "stdio", "Telnet"})),
            "[/usr/local/x.cfg] stdio telnet");
}

}  // namespace
}  // namespace hk::test
