#include "door/startup_options.hpp"

#include "terminal/text.hpp"

namespace hk {

namespace {

// The number of a word such as "HANDLE=5" after its `prefix`; nothing when the word has
// another prefix. Upper-cased words only.
std::optional<int> NumberWord(const std::string& word, std::string_view prefix) {
  if (word.rfind(prefix, 0) != 0) return std::nullopt;
  return static_cast<int>(NumericValue(std::string_view(word).substr(prefix.size())));
}

// Takes one upper-cased word as a keyword; false when it is none.
bool TakeKeyword(StartupOptions& o, const std::string& word) {
  if (word == "LOCAL") {
    o.local = true;
  } else if (word == "STDIO") {
    o.stdio = true;
  } else if (word == "TELNET") {
    o.telnet = true;
  } else if (const std::optional<CallerEncoding> named = CallerEncodingNamed(word)) {
    o.encoding = o.encoding ? EncodingThatCounts(*o.encoding, *named) : *named;
  } else if (const std::optional<int> handle = NumberWord(word, "HANDLE=")) {
    if (!o.handle) o.handle = handle;  // the first one counts
  } else if (const std::optional<int> port = NumberWord(word, "TCP=")) {
    if (!o.tcpPort) o.tcpPort = port;
  } else {
    return false;
  }
  return true;
}

// Takes one upper-cased word after the configuration path as an IRQ word.
void TakeIrqWord(StartupOptions& o, const std::string& word) {
  if (word == "%IRQ%" || word == "/%IRQ%") o.irqFromEnvironment = true;
  if (word.empty() || word[0] != '/' || o.irqGiven) return;
  o.irqGiven = true;
  o.irqDigit = static_cast<int16_t>(NumericValue(std::string_view(word).substr(1, 1)));
}

}  // namespace

LineKind StartupOptions::NamedLine() const {
  if (handle) return LineKind::Handle;
  if (tcpPort) return LineKind::Tcp;
  if (stdio) return LineKind::Stdio;
  return LineKind::Serial;
}

StartupOptions ParseStartupOptions(const std::vector<std::string>& words) {
  StartupOptions o;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string word = ToUpper(words[i]);
    if (TakeKeyword(o, word)) continue;
    if (i == 0) {
      o.configPath = words[i];
    } else {
      TakeIrqWord(o, word);
    }
  }
  // A "%IRQ%" word counts only together with a "/" word.
  if (!o.irqGiven) o.irqFromEnvironment = false;
  return o;
}

std::vector<std::string> CommandLineWords(std::string_view commandLine) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < commandLine.size()) {
    const size_t blank = commandLine.find(' ', at);
    const size_t end = blank == std::string_view::npos ? commandLine.size() : blank;
    if (end > at) words.emplace_back(commandLine.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

StartupOptions ParseCommandLine(std::string_view commandLine) {
  return ParseStartupOptions(CommandLineWords(commandLine));
}

}  // namespace hk
