// Line splitting of text files (SplitLines, FileSystem::ReadLines) on arbitrary bytes.
//
// Input: one control byte (the line length bound), then the text. The result is checked
// against a plain reading of the rule: lines end in CR LF or LF, a lone CR stays, an
// empty piece after the last line end is no line, long lines are cut. ReadLines of the
// same bytes written to a file must give the same lines as SplitLines with its default
// bound.

#include <string>
#include <vector>

#include "fuzz/fuzz_door.hpp"
#include "platform/files.hpp"

namespace {

// The lines of `text` by the rule, one byte at a time.
std::vector<std::string> ExpectedLines(std::string_view text, size_t maxLineBytes) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(current.substr(0, maxLineBytes));
      current.clear();
    } else {
      current += text[i];
    }
  }
  if (!current.empty()) lines.push_back(current.substr(0, maxLineBytes));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const size_t maxLineBytes = in.Byte();  // 0 to 255, so the cut is reached often
  const std::string_view text = in.Rest();

  if (hk::SplitLines(text, maxLineBytes) != ExpectedLines(text, maxLineBytes))
    hk::fuzz::Finding("SplitLines differs from the rule");

  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  dir.Write("TEXT.TXT", text);
  hk::FileSystem fs(dir.Path());
  // The file exists and is readable, so ReadLines has no reason to throw here.
  if (fs.ReadLines("text.txt") != ExpectedLines(text, 4096))
    hk::fuzz::Finding("ReadLines differs from the rule");
  return 0;
}
