#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dropfile/dropfiles.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr char kDosEndOfFile = '\x1A';
constexpr int16_t kBadRecordNumber = 63;

// The last two decimal digits of n, with a leading zero.
std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

}  // namespace

namespace drop {

// The lines of a drop file, any line ends, up to the format's count.
std::vector<std::string> DropLines(std::string_view bytes, size_t count, bool trim, bool requireAll,
                                   std::vector<std::string>* tail) {
  // DOS text files may end in Ctrl-Z; it and anything after it are no part of the text.
  const size_t eof = bytes.find(kDosEndOfFile);
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines = SplitLines(bytes);
  if (requireAll && lines.size() < count)
    throw RuntimeError{.number = 62, .why = "fewer lines than the format has"};
  if (tail != nullptr) {
    tail->clear();
    if (lines.size() > count)
      tail->assign(std::make_move_iterator(lines.begin() + static_cast<ptrdiff_t>(count)),
                   std::make_move_iterator(lines.end()));
  }
  lines.resize(count);
  if (trim)
    for (std::string& l : lines) l = Trim(l);
  return lines;
}

// The first n characters.
std::string Left(std::string_view s, size_t n) {
  return std::string(s.substr(0, n));
}

// The last n characters.
std::string Right(std::string_view s, size_t n) {
  return std::string(s.substr(s.size() - std::min(n, s.size())));
}

// n characters from the 1-based start.
std::string Mid(std::string_view s, size_t start, size_t n) {
  if (start < 1 || start > s.size()) return {};
  return std::string(s.substr(start - 1, n));
}

// Minutes since midnight of an HH:MM text.
int16_t MinuteOfText(std::string_view hhmm) {
  return ToInt16(NumericValue(Left(hhmm, 2)) * 60 + NumericValue(Right(hhmm, 2)));
}

// The date as MM-DD-YY.
std::string MmDdYy(const LocalTime& t) {
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year);
}

// Takes every rule's line into the door state.
void ApplyLines(DropFileRecord& s, std::span<const LineRule> rules,
                const std::vector<std::string>& lines) {
  for (const LineRule& r : rules) {
    if (r.read != nullptr && r.line >= 1 && static_cast<size_t>(r.line) <= lines.size())
      r.read(s, lines[r.line - 1]);
  }
}

// The written lines of a format, CR LF after each.
std::string FormLines(const DropFileRecord& s, std::span<const LineRule> rules) {
  std::string out;
  for (const LineRule& r : rules)
    if (r.write != nullptr) out += r.write(s) + "\r\n";
  return out;
}

// The lines past the format's last, as they were read, CR LF after each.
std::string FormTailLines(const DropFileRecord& s) {
  std::string out;
  for (const std::string& l : s.DropFileTailLines) out += l + "\r\n";
  return out;
}

// The record's bytes as far as the file has them, blanks after that, and zeros in the
// number fields the file ends before.
void RecordFrom(std::string_view file, int32_t number, std::span<uint8_t> out,
                std::span<const FieldRule> rules) {
  if (number < 1) throw RuntimeError{kBadRecordNumber, 0};
  const size_t start = static_cast<size_t>(number - 1) * out.size();
  const size_t have = file.size() > start ? std::min(file.size() - start, out.size()) : 0;
  if (have > 0) std::memcpy(out.data(), file.data() + start, have);
  std::fill(out.begin() + static_cast<ptrdiff_t>(have), out.end(), static_cast<uint8_t>(' '));
  for (const FieldRule& f : rules) {
    if (!f.number) continue;
    for (size_t i = f.offset; i < f.offset + f.width; ++i)
      if (i >= have) out[i] = 0;
  }
}

// Takes the fields the record's rules read.
void ApplyFields(DropFileRecord& s, std::span<const uint8_t> rec, std::span<const FieldRule> rules,
                 uint8_t skip) {
  for (const FieldRule& f : rules)
    if (f.read != nullptr && (f.use & skip) == 0) f.read(s, rec.subspan(f.offset, f.width));
}

// Puts the fields the record's rules write.
void FormFields(const DropFileRecord& s, const ExitMoment& at, std::span<uint8_t> rec,
                std::span<const FieldRule> rules, uint8_t skip) {
  for (const FieldRule& f : rules)
    if (f.write != nullptr && (f.use & skip) == 0) f.write(s, at, rec.subspan(f.offset, f.width));
}

// Record 1 replaced, whatever follows it kept.
std::string OverRecordOne(std::span<const uint8_t> rec, std::string_view old) {
  std::string content(reinterpret_cast<const char*>(rec.data()), rec.size());
  if (old.size() > rec.size()) content += old.substr(rec.size());
  return content;
}

}  // namespace drop

}  // namespace hk
