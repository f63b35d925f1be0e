/*
 * Walks through a door's start-up steps on paper and prints what each of them found. RunCheck
 * parses the words and passes one Check through the Report and Warn functions in turn; each step
 * adds to its record, drop-file kind and chosen line, and later steps read them, so the order of
 * calls matters. Ordinary text is appended to the Report as it comes, while warnings and failures
 * are held apart and printed last. A failed configuration or drop file skips the caller's steps,
 * but the game directory is still examined. Once the words are accepted, the exit status rests on
 * the failures alone.
 */
#include "door/check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "door/startup.hpp"
#include "door/startup_options.hpp"
#include "dropfile/dropfiles.hpp"
#include "dropfile/kinds.hpp"
#include "dropfile/time_accounting.hpp"
#include "platform/clock.hpp"
#include "platform/fd_line.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/program_end.hpp"
#include "platform/serial_line.hpp"
#include "platform/user_database.hpp"
#include "platform/watch_socket.hpp"
#include "screen/error_report.hpp"
#include "terminal/local_time.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;

// RefusedWords prints this: on standard error with status 2 when no word or an unknown option is
// given, on standard output with status 0 for --help.
constexpr char kCheckUsage[] =
    "Usage: splitjack check CONFIG [STDIO | HANDLE=n | TCP=port] [TELNET] [UTF8 | CP437]\n"
    "                              [/n | /%IRQ%]\n"
    "  Reads CONFIG and its drop file as the door's start-up would and says what the door\n"
    "  found: the drop file and its fields, how the caller's line is reached, the caller's\n"
    "  time, the game directory and the files the door writes there, with warnings.\n"
    "  Nothing is written, removed, locked or logged. Give the words of the BBS's door\n"
    "  entry; run from that entry in place of the door, it also sees the BBS's process.\n"
    "Exit status: 0 when the start-up would reach the menu, 1 when it would not,\n"
    "2 for words the check does not take.\n";

// The biggest drop file the start-up reads.
constexpr size_t kMaxDropFileBytes = 1u << 20;
// A drop file's lines past this are not traced to fields.
constexpr size_t kMaxTracedLines = 256;

// Control bytes come out as \xNN, so that text from a drop file cannot move the cursor or change
// colours where the report is read: the byte 0x1B becomes the four characters \x1B. Quotes and
// backslashes are left as they are, so the result is for reading and cannot be parsed back.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass the test for being
    // below 0x20; the cast keeps bytes from 0x80 up out of the escapes.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Octal(mode_t mode) {
  char text[8];
  // The mask drops the file-type bits of st_mode: a regular file's 0100644 is shown as 0644, and a
  // set-user-ID program's 0104755 as 4755. Umasks go through here as well.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The Shown overloads let one macro serve every type of field; the field's own type picks the
// overload.
std::string Shown(const std::string& v) {
  return Quoted(v);
}
// bool is an integral type too, but a plain function wins over a template that matches equally
// well, so flags print as yes or no and not as 1 or 0.
std::string Shown(bool v) {
  return v ? "yes" : "no";
}
template <typename N>
std::string Shown(N v) requires std::is_integral_v<N> {
  return std::to_string(v);
}
// An absent value reads "none", which keeps it apart from a stored 0. TraceFields compares these
// texts, so the two also count as different there.
std::string Shown(const std::optional<int64_t>& v) {
  return v ? std::to_string(*v) : "none";
}

// A field of the drop file's record the report shows, by its door-state name.
struct ShownField {
  const char* name;
  // A plain function pointer, which a lambda without captures converts to; that lets the whole
  // table be constexpr.
  std::string (*value)(const S& s);
  // Keeps the value out of the report. A traced line still names the field but hides its value and
  // the line's raw text; the listing of the record kinds leaves the field out altogether.
  bool secret = false;
};

// Takes the name shown from the member's own spelling, so renaming a member renames it in the
// report. LineOf looks fields up by that text, so its callers' strings must be changed along with
// it. The macro leaves `secret` false, which is why the password's entry is written out by hand.
#define HK_FIELD(F)                           \
  {                                           \
#F, [](const S& s) { return Shown(s.F); } \
  }
// The order here is the order in which fields are listed. A record member that is not in this
// table is neither traced to a line nor shown, so a new member needs an entry. Entries are told
// apart by their address, and TraceFields stores pointers to them.
constexpr ShownField kFields[] = {
    HK_FIELD(CallerName),
    HK_FIELD(CallerFirstName),
    HK_FIELD(CallerLastName),
    HK_FIELD(CallerAlias),
    HK_FIELD(CallerCity),
    HK_FIELD(CallerHomePhone),
    HK_FIELD(CallerDataPhone),
    {"CallerPassword", [](const S& s) { return Shown(s.CallerPassword); }, true},
    HK_FIELD(CallerBirthDate),
    HK_FIELD(CallerComment),
    HK_FIELD(UserRecordNumber),
    HK_FIELD(SecurityLevel),
    HK_FIELD(ComPortText),
    HK_FIELD(ComPort),
    HK_FIELD(LocalMode),
    HK_FIELD(ConnectSpeed),
    HK_FIELD(LockedSpeed),
    HK_FIELD(ErrorCorrecting),
    HK_FIELD(NodeNumber),
    HK_FIELD(NodeNumberAsWritten),
    HK_FIELD(AnsiRequested),
    HK_FIELD(GraphicsOn),
    HK_FIELD(GraphicsText),
    HK_FIELD(PageLength),
    HK_FIELD(LocalDisplayOn),
    HK_FIELD(PrinterOn),
    HK_FIELD(PageBellOn),
    HK_FIELD(CallerAlarmOn),
    HK_FIELD(TimeLeftMinutes),
    HK_FIELD(LogonTimeText),
    HK_FIELD(LogonMinute),
    HK_FIELD(MinutesLeft),
    HK_FIELD(TimeAllowedMinutes),
    HK_FIELD(LastCallDate),
    HK_FIELD(LogonSeconds),
    HK_FIELD(SecondsLeftText),
    HK_FIELD(TimesOn),
    HK_FIELD(TimeCreditMinutes),
    HK_FIELD(DropSysopName),
    HK_FIELD(DropSysopFirstName),
    HK_FIELD(DropSysopLastName),
    HK_FIELD(DropBbsName),
    HK_FIELD(Door32CommType),
    HK_FIELD(Door32Handle),
    HK_FIELD(DataBits),
    HK_FIELD(TotalUploads),
    HK_FIELD(TotalDownloads),
    HK_FIELD(UploadKbytes),
    HK_FIELD(DownloadKbytes),
    HK_FIELD(DailyDownloadKbytes),
    HK_FIELD(DailyDownloadLimitKbytes),
    HK_FIELD(FilesToday),
    HK_FIELD(DailyFileLimit),
    HK_FIELD(DoorsOpened),
    HK_FIELD(MessagesLeft),
    HK_FIELD(DefaultColor),
    HK_FIELD(DownloadBytesAllowed),
    HK_FIELD(ExpertModeText),
    HK_FIELD(ProtocolText),
    HK_FIELD(ConferencesText),
    HK_FIELD(ConferenceText),
    HK_FIELD(ExpirationDateText),
    HK_FIELD(NewFilesScanDate),
    HK_FIELD(MainDirText),
    HK_FIELD(GenDirText),
    HK_FIELD(AnsiNgText),
    HK_FIELD(RecordLockingText),
    HK_FIELD(EventTimeText),
    HK_FIELD(LastCallTimeText),
    HK_FIELD(DoorSysSpeedText),
    HK_FIELD(SpeedLine),
    HK_FIELD(CallinfoLine10),
    HK_FIELD(CallinfoLine11),
    HK_FIELD(CallinfoLine16),
    HK_FIELD(CallinfoLine18),
    HK_FIELD(CallinfoLine24),
    HK_FIELD(CallinfoLine27),
    HK_FIELD(CallinfoLine28),
    HK_FIELD(CallinfoLine32),
    HK_FIELD(CallinfoLine33),
    HK_FIELD(CallinfoLine34),
    HK_FIELD(CallinfoLine36),
    HK_FIELD(SfdoorsLine8),
    HK_FIELD(SfdoorsLine9),
    HK_FIELD(SfdoorsLine10),
    HK_FIELD(SfdoorsLine16),
    HK_FIELD(SfdoorsLine17),
    HK_FIELD(SfdoorsLine18),
    HK_FIELD(SfdoorsLine19),
    HK_FIELD(SfdoorsLine20),
    HK_FIELD(SfdoorsLine22),
    HK_FIELD(SfdoorsLine23),
    HK_FIELD(SfdoorsLine25),
    HK_FIELD(DorinfoLine13),
    HK_FIELD(TribbsLine15),
    HK_FIELD(BbsName),
    HK_FIELD(SysopName),
};
#undef HK_FIELD

// The report, a line at a time.
class Report {
 public:
  // Called without text it adds an empty line, which is how the sections are set apart.
  void Line(const std::string& text = {}) { text_ += text + "\n"; }
  void Item(const std::string& text) { Line("  " + text); }
  // A warning leaves the result and the exit status as they are; it is for what lets the start-up
  // go on but may not be what the sysop wants.
  void Warn(const std::string& text) { warnings_.push_back(text); }
  // One failure is enough to turn the result to "would end before the menu" and the exit status to
  // 1. Recording it does not stop the check: the caller has to return by itself.
  void Fail(const std::string& text) { failures_.push_back(text); }
  const std::vector<std::string>& Warnings() const { return warnings_; }
  const std::vector<std::string>& Failures() const { return failures_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> warnings_, failures_;
};

// The error texts of the start-up's failures, as the error screen names them.
std::string ErrorName(const RuntimeError& e) {
  return "error " + std::to_string(e.number) + " (" + RuntimeErrorText(e.number) + ")";
}

std::string OwnerText(const struct stat& st) {
  return LocalUserName(st.st_uid) + ":" + LocalGroupName(st.st_gid) + " " + Octal(st.st_mode);
}

// Who may do `what` to a file of mode `mode` beside the door's users: nobody, the group's
// members, or every user.
std::string OthersWho(const struct stat& st, mode_t groupBit, mode_t otherBit) {
  // The wider reach is tested first, so a mode of 0644 asked with 0040 and 0004 gives "every user"
  // and the group is not looked up. With 0640 the answer is the group and its members. A mask of
  // two bits, such as 0060, matches when either of them is set.
  if (st.st_mode & otherBit) return "every user";
  if (st.st_mode & groupBit) {
    std::string members;
    for (const std::string& n : GroupMemberNames(st.st_gid))
      members += (members.empty() ? "" : ", ") + n;
    return "group " + LocalGroupName(st.st_gid) + " (" +
           (members.empty() ? "no members" : members) + ")";
  }
  return "";
}

// The descriptor is open in this process (asked without touching it).
bool DescriptorOpen(int fd) {
  // Callers may hold -1 for "no handle named", so negative numbers are turned down before the
  // system call. F_GETFD reads only the descriptor's flags and fails when the number is not open.
  return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

std::string DescriptorKind(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "not open";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  // A character device need not be a terminal: /dev/null is one as well, and isatty tells them
  // apart.
  if (S_ISCHR(st.st_mode)) return ::isatty(fd) ? "a terminal" : "a character device";
  if (S_ISREG(st.st_mode)) return "a file";
  return "open";
}

// The umask of this process, as the kernel reports it (nothing is changed to learn it).
std::optional<mode_t> ProcessUmask() {
  // umask() returns the old mask only by setting a new one, hence the detour through /proc.
  // Without the file or its "Umask:" line the result is empty, and ReportFiles then has to do
  // without it.
  FILE* f = std::fopen("/proc/self/status", "re");
  if (f == nullptr) return std::nullopt;
  char line[256];
  std::optional<mode_t> mask;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned value = 0;
    // The blank in the format also matches the tab after the colon, and %o reads the digits as
    // octal: "0022" gives the mask 022, not twenty-two.
    if (std::sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value);
  }
  std::fclose(f);
  return mask;
}

// The lines of a text drop file, with their ends, so that one can be replaced.
std::vector<std::string> RawLines(const std::string& bytes) {
  // The pieces joined again give exactly the input: "a\r\nb" is split into "a\r\n" and "b". A
  // newline at the very end starts no further line, and empty input gives no lines.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t nl = bytes.find('\n', at);
    nl = nl == std::string::npos ? bytes.size() : nl + 1;
    lines.push_back(bytes.substr(at, nl - at));
    at = nl;
  }
  return lines;
}

// A line's text without its end.
std::string Bare(const std::string& line) {
  // Takes off every CR and LF at the end, so both "x\r\n" and "x\n" give "x". TraceFields uses the
  // length of the result to find where a line's ending begins.
  std::string t = line;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

// The kind's reader over `base` (the record with the configuration and any companion).
std::optional<S> ReadWith(const DropFileKindEntry& k, const S& base, const std::string& bytes,
                          const LocalTime& now) {
  // Works on a copy, so that each trial starts from the same record and leaves no trace in the
  // next one.
  S s = base;
  try {
    k.read(bytes, s, now);
  } catch (const RuntimeError&) {
    // A reader may raise an error or end the program on input it does not accept. In a trial
    // either one only means that this variant tells nothing, so it must not get out and stop the
    // check.
    return std::nullopt;
  } catch (const ProgramEnd&) {
    return std::nullopt;
  }
  return s;
}

// Which fields each line of the drop file gives: the reader is run again with each line
// replaced by other values, and the fields that change are that line's.
std::map<size_t, std::vector<const ShownField*>> TraceFields(const DropFileKindEntry& k,
                                                             const S& base, const S& read,
                                                             const std::string& bytes,
                                                             const LocalTime& now) {
  // Costs up to four reads of the whole file for each line: a file of 50 lines is read 200 times,
  // and the limit of 256 lines keeps it to 1024. The reader must therefore work from the bytes and
  // the record alone, without lasting effects.
  std::map<size_t, std::vector<const ShownField*>> byLine;
  const std::vector<std::string> lines = RawLines(bytes);
  for (size_t i = 0; i < lines.size() && i < kMaxTracedLines; ++i) {
    // The line's own ending is kept, so that a replaced line still ends as its neighbours do.
    const std::string end = lines[i].substr(Bare(lines[i]).size());
    std::set<const ShownField*> changed;
    // Several values are tried because one alone may equal what the line already holds, or be
    // refused by the reader. On a line that reads "12" the second value changes nothing, but the
    // empty text, "Y" or "COM2:" may still show which fields hang on it.
    for (const char* other : {"", "12", "Y", "COM2:"}) {
      std::string changedBytes;
      // Builds the file again with only line i replaced. A last line without an ending gets a
      // newline, for otherwise the empty replacement would remove the line instead of emptying it.
      for (size_t j = 0; j < lines.size(); ++j)
        changedBytes += j == i ? std::string(other) + (end.empty() ? "\n" : end) : lines[j];
      const std::optional<S> variant = ReadWith(k, base, changedBytes, now);
      if (!variant) continue;
      for (const ShownField& f : kFields)
        if (f.value(*variant) != f.value(read)) changed.insert(&f);
    }
    // Keys count from 1, as the report does, and a line that changed no field gets no entry. One
    // field may stand under several lines, and one line may give several fields.
    for (const ShownField& f : kFields)
      if (changed.contains(&f)) byLine[i + 1].push_back(&f);
  }
  return byLine;
}

// Each component of `path` that is a symbolic link, with where it leads.
std::vector<std::string> LinksOn(const std::string& path) {
  // Grows the path one component at a time and asks lstat about each prefix: "a/b" is looked at as
  // "./a" and then "./a/b", "/a/b" as "/a" and then "/a/b". Links met only inside another link's
  // target are not listed.
  std::vector<std::string> links;
  std::string sofar = path.starts_with("/") ? "" : ".";
  size_t at = path.starts_with("/") ? 1 : 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    // Steps past the slash. After the last component this is one more than the path's size, which
    // ends the loop.
    at = slash + 1;
    if (part.empty()) continue;
    sofar += "/" + part;
    struct stat st {};
    // Below a component that cannot be examined there is nothing to find, so the walk stops and
    // keeps the links it has.
    if (::lstat(sofar.c_str(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      // readlink writes no terminating zero, so the string is built from the returned length. An
      // unreadable link shows "?" as its target.
      const ssize_t n = ::readlink(sofar.c_str(), target, sizeof target - 1);
      const std::string to = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
      links.push_back(sofar + " -> " + to + " (owner " + LocalUserName(st.st_uid) + ")");
    }
  }
  return links;
}

std::string Absolute(const std::string& path) {
  // realpath follows links but fails when the path does not exist. A relative path is then put
  // behind the working directory, so that a missing file still shows where it was looked for:
  // "X.DAT" in /game gives "/game/X.DAT".
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (path.starts_with("/")) return path;
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

// Everything the check learns, step by step, as the start-up would.
struct Check {
  Check(const CheckProgram& p, const StartupOptions& options, Report& report)
      : program(p), o(options), r(report) {}
  // These three are references, so the program, the options and the report must outlive the Check;
  // RunCheck keeps its own two as locals declared ahead of it.
  const CheckProgram& program;
  const StartupOptions& o;
  Report& r;
  FileSystem fs{"."};
  RealClock clock;
  // The record the steps fill: the configuration first, then the drop file on top, then the line
  // chosen. A local run sets the few fields it needs by hand.
  S s;
  // Stays null for a local run, for an unread configuration and for a path of no known kind.
  // ReportFiles runs in all of these cases, so it tests the pointer before each use.
  const DropFileKindEntry* kind = nullptr;
  // Filled for text drop files only. For the record kinds and a local run it stays empty, and
  // LineOf then gives empty text.
  std::map<size_t, std::vector<const ShownField*>> fieldLines;
  std::vector<std::string> dropLines;
  bool fromDoorEntry = false;
  // The caller's line the start-up would choose; a local run names none.
  std::optional<LineKind> chosenLine;
  // Gathered by the handler that RunCheck sets on `fs`, at whatever step a note is raised, and
  // turned into warnings at the end.
  std::vector<std::string> notes;

  std::string LineOf(const char* field) const {
    std::string lines;
    for (const auto& [n, fields] : fieldLines)
      for (const ShownField* f : fields)
        if (std::string_view(f->name) == field)
          lines += (lines.empty() ? "line " : ", ") + std::to_string(n);
    return lines;
  }
  std::string DropLine(size_t n) const {
    return n >= 1 && n <= dropLines.size() ? dropLines[n - 1] : "";
  }
};

// The run: by hand at a terminal, or from the BBS's door entry in place of the door.
void ReportRun(Check& c) {
  // At a terminal the check is taken as run by hand: a BBS that runs its doors on a
  // terminal of their own looks the same, and its umask is then read from the game files
  // as well (or, with none yet, is this process's).
  c.fromDoorEntry = !::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO);
  c.r.Line(c.fromDoorEntry
               ? "Run: as from the BBS's door entry (standard input or output is no terminal): "
                 "this process's descriptors and umask are taken as the door's."
               : "Run: by hand (standard input and output are a terminal): the BBS's process is "
                 "not seen; its umask is inferred from the game files.");
  // Put together from the parsed options and not copied from the command line, so it shows what
  // the parser made of the words. Each piece brings its own leading blank, which also separates
  // the first from "Words:".
  std::string words;
  if (c.o.stdio) words += " STDIO";
  if (c.o.handle) words += " HANDLE=" + std::to_string(*c.o.handle);
  if (c.o.tcpPort) words += " TCP=" + std::to_string(*c.o.tcpPort);
  if (c.o.telnet) words += " TELNET";
  if (c.o.encoding) words += " " + std::string(RuleOf(*c.o.encoding).word);
  if (c.o.irqGiven)
    words += c.o.irqFromEnvironment ? " /%IRQ%" : " /" + std::to_string(c.o.irqDigit);
  c.r.Line("Words:" + (words.empty() ? std::string(" none beside the configuration path") : words));
}

// The configuration file, line by line. False when the start-up would end on it.
bool ReportConfiguration(Check& c) {
  const std::string path = ToUpper(c.o.configPath);
  c.r.Line();
  c.r.Line("Configuration file: " + c.o.configPath);
  // Declared outside the try block, so that the handler can show the lines already read when it is
  // the parsing that fails. When the reading itself failed there are none to show.
  std::vector<std::string> lines;
  try {
    c.r.Item("found as " + Absolute(c.fs.Resolve(path)));
    lines = c.fs.ReadLines(path);
    const DoorConfiguration conf = ParseDoorConfiguration(lines, EnvOrEmpty);
    ApplyDoorConfiguration(conf, c.s);
    c.s.DropFilePath = conf.dropFilePath;
    c.fs.PreferSpelling(conf.dropFileAsWritten);
  } catch (const RuntimeError& e) {
    for (size_t i = 0; i < lines.size(); ++i)
      c.r.Item("line " + std::to_string(i + 1) + ": " + Quoted(lines[i]));
    c.r.Fail("the configuration file cannot be read: " + ErrorName(e) +
             (e.number == 62 ? ": it needs four lines" : ""));
    return false;
  }
  const char* meaning[] = {"drop-file path", "BBS name", "sysop's first name", "sysop's last name"};
  // The kind follows from the name in the drop-file path, before that file is opened. It is needed
  // here because it decides whether the fifth and sixth lines count as COM port and node number.
  const int16_t kindNumber = DropFileKindForPath(c.s.DropFilePath);
  c.kind = FindDropFileKind(kindNumber);
  const bool portAndNode = c.kind != nullptr && c.kind->portAndNodeInConfiguration;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the first four lines have an entry in `meaning`, so the test of i must come before the
    // lookup. An unknown kind is labelled like one that reads four lines; ReportDropFile reports
    // it as a failure afterwards.
    std::string what = i < 4    ? meaning[i]
                       : i == 4 ? (portAndNode ? "COM port" : "not read (only for GTUSER.BBS)")
                       : i == 5 ? (portAndNode ? "node number" : "not read (only for GTUSER.BBS)")
                                : "not read";
    c.r.Item("line " + std::to_string(i + 1) + ": " + Quoted(Trim(lines[i])) + "  " + what);
  }
  c.r.Item("drop-file path as the door takes it: " + Quoted(c.s.DropFilePath));
  return true;
}

// A file the record kinds may find missing: its bytes, empty when it is not there.
std::string ReadOrEmpty(const FileSystem& fs, const std::string& path, size_t maxBytes) {
  try {
    return fs.ReadAll(path, maxBytes);
  } catch (const RuntimeError& e) {
    // Only error 53, raised for a file that is not there, counts as empty. Others go on to the
    // handler in ReportDropFile and become a failure.
    if (e.number != 53) throw;
  }
  return {};
}

// The record kinds as the start-up reads them: PCBOARD.SYS (for USERS.SYS the one beside
// it, which must be whole), PCBOARD.DAT and the caller's record of the user file; their
// fields are shown without line numbers.
void ReadRecordKind(Check& c) {
  // Each reader works on the same record, and later steps take their paths and sizes from it, so
  // the sequence must be kept: the user file's path is used only after PCBOARD.DAT has been read.
  // A return after Fail is noticed by the caller, which looks at the report's failures.
  S& s = c.s;
  s.DropFileKind = c.kind->kind;
  const bool users = c.kind->kind == kUsersSys;
  const std::string pcbSys = users ? c.kind->companion.path(s.DropFilePath) : s.DropFilePath;
  // A missing file has no size and counts as 0 bytes, so one comparison covers both the missing
  // and the short file.
  if (users && c.fs.Size(pcbSys).value_or(0) < static_cast<int64_t>(kPcbSysSize)) {
    c.r.Fail(pcbSys + " is missing or shorter than " + std::to_string(kPcbSysSize) +
             " bytes: the door shows \"Error reading PCBOARD.SYS\" and ends");
    return;
  }
  // This read stands outside the try block below: an error here reaches ReportDropFile and is
  // reported as the drop file's.
  ReadPcbSysRecord(c.fs.ReadAll(pcbSys, kPcbSysSize), s, s.DropFileKind);
  s.PcboardDatPath = PcboardDatPathFor(EnvOrEmpty("PCBDAT"), pcbSys);
  c.r.Item("PCBOARD.DAT: " + s.PcboardDatPath);
  try {
    ReadPcboardDat(c.fs.ReadAll(s.PcboardDatPath), s, users ? 90 : 119);
  } catch (const RuntimeError& e) {
    c.r.Fail("PCBOARD.DAT (" + s.PcboardDatPath + ", or $PCBDAT) cannot be read: " + ErrorName(e));
    return;
  }
  c.r.Item("user file: " + s.UsersFilePath);
  ReadUserRecord(ReadOrEmpty(c.fs, s.UsersFilePath, UserRecordEnd(s)), s, s.DropFileKind);
  if (users) ReadUsersSysRecord(ReadOrEmpty(c.fs, s.DropFilePath, kUsersSysSize), s);
  for (const ShownField& f : kFields)
    if (!f.secret) c.r.Item(std::string(f.name) + " " + f.value(s));
}

// The drop file: where it is, its kind and every field read, by line. False when the
// start-up would end on it.
bool ReportDropFile(Check& c) {
  c.r.Line();
  c.r.Line("Drop file: " + c.s.DropFilePath);
  if (c.kind == nullptr) {
    c.r.Fail("the drop-file path names no kind the door reads; it must end in one of " +
             DropFileKindList());
    return false;
  }
  c.r.Item("kind: " + std::string(c.kind->listedName) + " (" + std::to_string(c.kind->kind) + ")");
  const LocalTime now = c.clock.Now();
  // Holds what was known before the drop file itself was read: the configuration and, for text
  // kinds, the companion's fields. TraceFields starts its trials from it, so fields that the
  // companion supplied are not credited to lines of this file.
  S base = c.s;
  try {
    // kLocalRun as the companion's kind means that there is no companion.
    if (c.kind->companion.kind != kLocalRun) {
      const std::string companion = c.kind->companion.path(c.s.DropFilePath);
      const DropFileKindEntry* ck = FindDropFileKind(c.kind->companion.kind);
      c.r.Item("read first: " + companion + " as " + std::string(ck->listedName) + ", found as " +
               Absolute(c.fs.Resolve(companion)));
      // For the record kinds the companion is only named here; ReadRecordKind does the reading.
      if (c.kind->storage == DropStorage::kTextLines) {
        if (!c.fs.Exists(companion)) throw RuntimeError{53, 0};
        ck->read(c.fs.ReadAll(companion, kMaxDropFileBytes), base, now);
      }
    }
    const std::string found = c.fs.Resolve(c.s.DropFilePath);
    c.r.Item("found as " + Absolute(found));
    const std::string asked = c.s.DropFilePath;
    const size_t slash = found.find_last_of('/');
    // Compares only the last component. The path as asked may use backslashes, so it is split at
    // either kind of slash, while the resolved one has only forward slashes. A path ending in
    // DOOR.SYS that resolves to door.sys is thus reported with its real name.
    const std::string foundName = slash == std::string::npos ? found : found.substr(slash + 1);
    const size_t askedSlash = asked.find_last_of("/\\");
    const std::string askedName =
        askedSlash == std::string::npos ? asked : asked.substr(askedSlash + 1);
    if (foundName != askedName)
      c.r.Item("case: the file is " + foundName + " (names are matched without regard to case)");
    for (const std::string& link : LinksOn(found)) c.r.Item("link: " + link);
    struct stat st {};
    if (::stat(found.c_str(), &st) == 0) c.r.Item("owner and mode: " + OwnerText(st));
    if (c.kind->storage != DropStorage::kTextLines) {
      c.s = base;
      ReadRecordKind(c);
      // The configuration step recorded no failure if control came this far, and the unknown kind
      // returned above, so a failure found here comes from ReadRecordKind.
      return c.r.Failures().empty();
    }
    if (!c.fs.Exists(asked)) throw RuntimeError{53, 0};
    const std::string bytes = c.fs.ReadAll(asked, kMaxDropFileBytes);
    c.s = base;
    c.kind->read(bytes, c.s, now);
    if (c.kind->namesCallerHandle && Door32IsLocal(c.s, IsOpenSocket(c.s.Door32Handle)))
      c.s.ConnectSpeed = "LOCAL";
    for (const std::string& l : RawLines(bytes)) c.dropLines.push_back(Bare(l));
    // A single CR LF anywhere is enough for the whole file to be described as CR LF.
    c.r.Item(std::to_string(c.dropLines.size()) + " lines, ended by " +
             (bytes.find("\r\n") != std::string::npos ? "CR LF" : "LF"));
    c.fieldLines = TraceFields(*c.kind, base, c.s, bytes, now);
    for (size_t n = 1; n <= c.dropLines.size(); ++n) {
      const auto it = c.fieldLines.find(n);
      // Lines that changed no field are left out, so the numbers listed may have gaps.
      if (it == c.fieldLines.end()) continue;
      bool secret = false;
      std::string fields;
      for (const ShownField* f : it->second) {
        // One secret field withholds the whole raw line, because that text contains the secret
        // value.
        secret = secret || f->secret;
        fields += std::string(fields.empty() ? "" : ", ") + f->name +
                  (f->secret ? "" : " " + f->value(c.s));
      }
      c.r.Item("line " + std::to_string(n) + " " +
               (secret ? "(not shown)" : Quoted(c.DropLine(n))) + " -> " + fields);
    }
  } catch (const RuntimeError& e) {
    c.r.Fail("the drop file cannot be read: " + ErrorName(e) +
             (e.number == 62 ? ": it has fewer lines than its kind needs" : ""));
    return false;
  }
  return true;
}

// How the caller's line is reached, as the start-up chooses it.
void ReportLine(Check& c) {
  c.r.Line();
  const StartupOptions& o = c.o;
  S& s = c.s;
  // The choice goes in a fixed order: a word of the door entry, then a handle from DOOR32.SYS,
  // then a LOCAL speed, and last the serial port. NamedLine gives Serial when no word names a
  // line, so here Serial means "not decided yet".
  LineKind line = o.NamedLine();
  int handle = o.handle.value_or(-1);
  bool remote = line != LineKind::Serial;
  std::string why;
  if (remote) {
    why = "the word " +
          std::string(line == LineKind::Stdio    ? "STDIO"
                      : line == LineKind::Handle ? "HANDLE="
                                                 : "TCP=") +
          " names it; the drop file's port is not used";
  } else if (s.DropFileKind == kDoor32Sys) {
    handle = static_cast<int>(s.Door32Handle);
    // Whether the number is a socket is asked of this very process, so the answer can differ
    // between a run by hand and one from the BBS's door entry.
    const bool socket = handle >= 0 && IsOpenSocket(handle);
    if (Door32HandsOverLine(s, socket)) {
      // From here the handle is treated as if HANDLE= had named it. The reason mentions the open
      // socket only for comm types other than 2, where the socket is what decided.
      line = LineKind::Handle;
      remote = true;
      why = "DOOR32.SYS " + c.LineOf("Door32CommType") + " gives comm type " +
            std::to_string(s.Door32CommType) + " and " + c.LineOf("Door32Handle") + " the handle " +
            std::to_string(handle) +
            (s.Door32CommType == 2 ? "" : ", an open socket in this process");
    } else {
      why = "DOOR32.SYS comm type " + std::to_string(s.Door32CommType) + " with handle " +
            std::to_string(handle) + " hands over no line";
    }
  }
  // A LOCAL speed counts only when nothing has named a line: with STDIO given, the caller is
  // served over standard input and output even if the drop file says LOCAL.
  const bool local = !remote && s.ConnectSpeed == "LOCAL";
  c.r.Line("Caller's line:");
  if (local) {
    c.r.Item("a LOCAL run: the caller gets nothing; the game is on the local screen only");
    if (s.DropFileKind == kDoorSys)
      c.r.Item("because DOOR.SYS line 1 is " + Quoted(s.ComPortText) +
               " (only COM1: to COM4: name a port) and no STDIO, HANDLE= or TCP= word is given");
    else if (!why.empty())
      c.r.Item("because " + why + " and no STDIO, HANDLE= or TCP= word is given");
    else
      c.r.Item(
          "because the drop file's speed is LOCAL and no STDIO, HANDLE= or TCP= word is given");
  } else if (line == LineKind::Stdio) {
    c.r.Item("standard input and output (" + DescriptorKind(STDIN_FILENO) + "), because " + why);
    c.r.Item("standard error goes to /dev/null: it is the caller's too");
  } else if (line == LineKind::Handle) {
    c.r.Item("descriptor " + std::to_string(handle) + ", because " + why);
    if (DescriptorOpen(handle)) {
      c.r.Item("descriptor " + std::to_string(handle) + " is " + DescriptorKind(handle) +
               " in this process (not read or written by the check)");
    } else if (c.fromDoorEntry) {
      // A closed descriptor is a failure only when run from the door entry, where this process has
      // inherited what the door would. By hand the same finding proves nothing, so it is a plain
      // item.
      c.r.Fail("descriptor " + std::to_string(handle) +
               " is not open in this process: the door would find no caller on it");
    } else {
      c.r.Item("descriptor " + std::to_string(handle) +
               " is not open here: by hand that is expected, the BBS's process holds it");
    }
  } else if (line == LineKind::Tcp) {
    c.r.Item("a connection to 127.0.0.1 (else ::1) port " + std::to_string(*o.tcpPort) +
             ", because " + why + " (not tried: it would be the caller's)");
  } else {
    // The device's path can come from the environment. An empty result means no device for this
    // port and is treated like a path that does not exist.
    const std::string device = SerialLine::SerialDevicePath(s.ComPort, EnvOrEmpty);
    c.r.Item("serial port COM" + std::to_string(s.ComPort) + " = " + device +
             ", because no STDIO, HANDLE= or TCP= word is given and the drop file names COM" +
             std::to_string(s.ComPort) + (s.DropFileKind == kDoorSys ? " on line 1" : "") +
             (why.empty() ? "" : " (" + why + ")"));
    struct stat st {};
    if (device.empty() || ::stat(device.c_str(), &st) != 0) {
      c.r.Fail(
          "the serial device " + device + " does not exist: " +
          "the start-up would end with error 53 (a BBS on a network needs STDIO, HANDLE= or TCP=)");
    } else if (::faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
      // The access test uses AT_EACCESS because open() goes by the effective user and group, while
      // plain access() goes by the real ones.
      c.r.Fail("the serial device " + device + " (" + OwnerText(st) +
               ") cannot be opened for reading and writing by this user: error 70");
    } else {
      c.r.Item(device + " " + OwnerText(st) + " (not opened by the check)");
    }
  }
  c.r.Item(std::string("telnet: ") +
           (o.telnet ? "the line carries raw telnet (TELNET)" : "plain bytes (no TELNET word)"));
  c.r.Item(std::string("character set: ") +
           (o.encoding ? "as the word " + std::string(RuleOf(*o.encoding).word) +
                             " says: " + std::string(RuleOf(*o.encoding).usage)
                       : std::string("measured by the door's probe")));
  s.LocalMode = local;
  // Left unset for a local run. WarnOfTerminal reads it, so that function must be called after
  // this one.
  if (!local) c.chosenLine = line;
}

// The warnings of what BBSes are known to write wrong, by the drop file and the words.
void WarnOfDropFile(Check& c) {
  const S& s = c.s;
  const bool lineWord = c.o.NamedLine() != LineKind::Serial;
  // Applies only when no word names a line, since with such a word the port in the drop file is
  // not used.
  if (s.DropFileKind == kDoorSys && !lineWord && s.ComPort == 0) {
    c.r.Warn("DOOR.SYS line 1 is " + Quoted(s.ComPortText) +
             " and no STDIO, HANDLE= or TCP= word is given: the caller gets a LOCAL run (the game "
             "shows on the local screen only). Give the door entry's word (STDIO for a BBS that "
             "connects the caller to the door's standard input and output).");
  }
  if (s.DropFileKind == kDoor32Sys && !lineWord && s.Door32CommType == 0 && s.Door32Handle >= 0) {
    const int h = static_cast<int>(s.Door32Handle);
    std::string here;
    // The three findings differ in what the sysop should do next: a closed descriptor, a socket
    // the door will accept, or something else that is open and will not be taken as the line.
    if (!DescriptorOpen(h))
      here = "descriptor " + std::to_string(h) + " is not open in this process";
    else if (IsOpenSocket(h))
      here = "descriptor " + std::to_string(h) +
             " is a socket in this process: the door takes it as the caller's line";
    else
      here = "descriptor " + std::to_string(h) + " is " + DescriptorKind(h) + " in this process";
    c.r.Warn("DOOR32.SYS gives comm type 0 (local) with the live handle " + std::to_string(h) +
             " (" + here +
             "): the door takes the handle only when it is an open socket in the "
             "door's process, else the caller gets a LOCAL run. Give the word that names the "
             "line (HANDLE=" +
             std::to_string(h) + " for a socket, STDIO for standard input and output).");
  }
  if (s.DropFileKind == kDoorSys && s.TimeLeftMinutes == 255) {
    const std::string seconds = Trim(s.SecondsLeftText);
    // The seconds are kept as text in the record, so an empty field becomes -1 here and is not
    // mistaken for no time left.
    const long long secs = seconds.empty() ? -1 : static_cast<long long>(NumericValue(seconds));
    if (secs >= 0 && !seconds.empty() && secs / 60 != 255) {
      c.r.Warn("DOOR.SYS line 19 (minutes left) is 255 but line 18 gives " + seconds +
               " seconds (" + std::to_string(secs / 60) +
               " minutes): the door takes line 19, so the caller gets 255 minutes. The BBS "
               "writes 255 for \"no limit\" there; the door's keyboard time-out still ends an idle "
               "caller.");
    }
  }
}

// The time the caller gets.
void ReportTime(Check& c) {
  c.r.Line();
  DoorTime time;
  // The accounting is started and asked in the same breath, so the figure is what the caller has
  // on arrival, with practically nothing used up.
  StartTimeAccounting(time, c.clock);
  const TimeFigures f = TimeAccounting(c.s, time, 0, c.clock.Now());
  // Empty for a local run and for the record kinds, which have no traced lines; the remark on
  // where the time came from is then left out.
  std::string from = c.LineOf("TimeLeftMinutes");
  c.r.Line("Time: the caller gets " + std::to_string(f.minutesLeft) + " minutes" +
           (from.empty()
                ? ""
                : " (time left " + std::to_string(c.s.TimeLeftMinutes) + " from " + from + ")"));
}

// A directory's owner and mode and whether this user may make files in it.
std::string DirectoryText(const std::string& dir, const struct stat& st) {
  return Absolute(dir) + " " + OwnerText(st);
}

bool MayWriteIn(const std::string& dir) {
  // Making or replacing a file needs both write and search permission on the directory, so W_OK
  // alone would call a directory without the x bit usable. The effective user is asked about, as
  // for the serial device.
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The game directory, the files the door writes there and their reach, the umask and the
// watch directory.
void ReportFiles(Check& c) {
  // Runs even when the configuration or the drop file failed, so it may rely only on the working
  // directory and must allow for a null kind.
  c.r.Line();
  struct stat dir {};
  ::stat(".", &dir);
  const uid_t self = ::geteuid();
  c.r.Line("Game directory: " + DirectoryText(".", dir));
  const bool writable = MayWriteIn(".");
  c.r.Item("the door runs as " + LocalUserName(self) + ", who " + (writable ? "can" : "CANNOT") +
           " make and replace files here");
  if (!writable)
    c.r.Warn("the door's user " + LocalUserName(self) +
             " cannot write the game directory: no game can be saved and no error can be logged "
             "(HATCHKIT.ERR)");
  std::string members;
  for (const std::string& n : GroupMemberNames(dir.st_gid))
    members += (members.empty() ? "" : ", ") + n;
  c.r.Item("the door's users (trusted for its files, locks and claims): root" +
           (self == 0 ? std::string() : ", " + LocalUserName(self)) + " and group " +
           LocalGroupName(dir.st_gid) + " (" + (members.empty() ? "no members" : members) + ")");

  // The files: the door's, the drop file's write-back and the program's own.
  std::vector<WrittenFile> files = {{"HATCHKIT.ERR", "the error log", WrittenFile::Use::kData}};
  if (c.kind != nullptr && c.kind->write != nullptr && c.s.DropFileKind != kLocalRun)
    files.push_back(
        {c.s.DropFilePath, "the drop file, written back at the end", WrittenFile::Use::kData});
  if (c.kind != nullptr && c.kind->companion.kind != kLocalRun && c.kind->companion.writtenBack)
    files.push_back({c.kind->companion.path(c.s.DropFilePath),
                     "the drop file's companion, written back", WrittenFile::Use::kData});
  // Marks where the program's own files begin. The umask is inferred from these alone, because the
  // drop file ahead of them was made by the BBS and its mode says nothing about files the door
  // makes.
  const size_t programFilesFrom = files.size();
  if (c.program.files)
    for (WrittenFile& f : c.program.files(c.fs)) files.push_back(std::move(f));

  // The umask: this process's from the door entry; by hand, what the game's files show.
  const std::optional<mode_t> processMask = ProcessUmask();
  std::optional<mode_t> newMode;
  std::string modeFrom;
  if (c.fromDoorEntry && processMask) {
    // New files are asked for with 0644, and the umask takes bits away: 022 leaves 0644, 027
    // leaves 0640 and 077 leaves 0600.
    newMode = 0644 & ~*processMask;
    modeFrom = "this process's umask " + Octal(*processMask);
  } else {
    // The first data file that exists as a regular file decides. Private files are passed over, as
    // they are made with modes of their own, and lstat keeps a link from lending the mode of its
    // target.
    for (size_t i = programFilesFrom; i < files.size() && !newMode; ++i) {
      if (files[i].use != WrittenFile::Use::kData) continue;
      struct stat st {};
      std::string path;
      try {
        path = c.fs.Resolve(files[i].name);
      } catch (const RuntimeError&) {
        continue;
      }
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Bits outside 0644 are dropped, since the door would not ask for them: a file found as
        // 0664 gives 0644, one found as 0600 gives 0600.
        newMode = st.st_mode & 0644;
        modeFrom = "inferred from " + files[i].name + "'s mode " + Octal(st.st_mode) +
                   " (the BBS's umask when the door made it)";
      }
    }
    if (!newMode && processMask) {
      // The weakest source comes last: a shell's umask says what would happen here, which need not
      // be what happens under the BBS, and the text says so.
      newMode = 0644 & ~*processMask;
      modeFrom = "no game file yet: this shell's umask " + Octal(*processMask) +
                 ", which need not be the BBS's";
    }
  }
  c.r.Item("new files: " +
           (newMode ? Octal(*newMode) + ", " + modeFrom : std::string("mode unknown")));

  c.r.Line();
  c.r.Line("Files the door writes:");
  std::vector<std::string> unreadableBulletins;
  for (const WrittenFile& f : files) {
    std::string path;
    try {
      // A name the file system refuses gets an item and a warning, and the loop goes on with the
      // next file, so one bad name does not hide the others.
      path = c.fs.Resolve(f.name);
    } catch (const RuntimeError& e) {
      c.r.Item(f.name + " (" + f.what + "): refused, " + ErrorName(e));
      c.r.Warn(f.name + " is refused by the door (" + ErrorName(e) + ")");
      continue;
    }
    const size_t slash = path.find_last_of('/');
    // The slash is kept at the end, so that a file directly under the root gives "/" and not an
    // empty path.
    const std::string dirPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat d {};
    const bool dirThere = ::stat(dirPath.c_str(), &d) == 0;
    struct stat st {};
    std::string text = f.name + " (" + f.what + "): ";
    // A bulletin is recognised by the word "bulletin" in its description. The text that a program
    // supplies there is therefore more than wording: without that word, the check for readability
    // by others is not made.
    const bool bulletin = f.what.find("bulletin") != std::string::npos;
    if (::lstat(path.c_str(), &st) != 0) {
      if (!dirThere) {
        text += "its directory " + dirPath + " does not exist (error 76 when written)";
        c.r.Warn("the directory of " + f.name + " (" + dirPath + ") does not exist");
      } else if (f.use == WrittenFile::Use::kData) {
        text += "not there yet; made " +
                (newMode ? Octal(*newMode) : std::string("0644 less the umask"));
        if (!MayWriteIn(dirPath)) text += ", but the door cannot write in " + dirPath;
        // The mode a missing bulletin would get is judged as an existing one's is, so the warning
        // comes before the first game has made the file.
        if (bulletin && newMode && (*newMode & 0004) == 0) unreadableBulletins.push_back(f.name);
      } else {
        text += "not there yet; made private (0600, or 0660 with the directory's group)";
      }
      c.r.Item(text);
      continue;
    }
    // Private is judged against the group of the file's own directory, which for a file elsewhere
    // is not the game directory's group.
    const FileReach reach = ReachOf(st, d.st_gid);
    text += OwnerText(st);
    if (S_ISLNK(st.st_mode)) text += ", a link";
    if (f.use == WrittenFile::Use::kData) {
      const std::string readers = OthersWho(st, 0040, 0004);
      const std::string writers = OthersWho(st, 0020, 0002);
      text += "; others who can read it: " + (readers.empty() ? std::string("none") : readers);
      if (!writers.empty()) text += "; others who can write it: " + writers;
      if (bulletin && (st.st_mode & 0004) == 0) unreadableBulletins.push_back(f.name);
    } else {
      // A file that is not private either has mode bits open to others or belongs to someone
      // outside the door's users. When OthersWho finds no such bits, only the owner is left as the
      // reason.
      text += reach.privateToDoorUsers
                  ? "; private: only the door's users can open or lock it"
                  : "; not private: " +
                        std::string(OthersWho(st, 0060, 0006).empty()
                                        ? "a user outside the door's users owns it"
                                        : OthersWho(st, 0060, 0006) + " could open and lock it") +
                        "; the door replaces it with a private one when it first locks it";
    }
    c.r.Item(text);
  }
  if (!unreadableBulletins.empty()) {
    std::string names;
    for (const std::string& n : unreadableBulletins) names += (names.empty() ? "" : ", ") + n;
    // The mode in brackets is the one worked out above for new files; a bulletin that already
    // exists may be listed because of its own mode instead.
    c.r.Warn("the bulletins " + names + " are (or will be made) readable by their owner only" +
             (newMode ? " (new files " + Octal(*newMode) + ", " + modeFrom + ")" : std::string()) +
             ": a web server or a BBS running as another user cannot show them. A umask of 077 "
             "does this; give the door a umask of 022 (or 027 with a shared group) in a "
             "wrapper, or make them readable once with chmod (the door keeps a file's mode).");
  }

  // The watch directory.
  c.r.Line();
  // Tested in stages, each of which needs the one before: the path must be accepted, then exist,
  // and only then can its privacy be judged. `why` is filled by whichever test refuses it.
  const std::string watch = WatchDirectory(EnvOrEmpty);
  std::string why;
  const std::optional<std::string> resolved =
      CheckedPath(watch, DoorUsersOf(self, dir.st_gid), true, why);
  std::string text = "Watch directory: " + watch;
  if (!resolved) {
    text += ": refused (" + why + "): the node cannot be watched";
  } else {
    struct stat w {};
    if (::stat(resolved->c_str(), &w) != 0) {
      text += " = " + *resolved + ": not there yet; the first node makes it (0700)";
    } else if (!PrivateTo(*resolved, self, why)) {
      text += " = " + *resolved + ": refused (" + why + "): the node cannot be watched";
    } else {
      text += " = " + *resolved + " " + OwnerText(w) + ": private to " + LocalUserName(self);
    }
  }
  c.r.Line(text);
}

// The sysop's terminal: a door entry without a line word on a BBS that runs its doors on
// a terminal gives the caller the sysop's screen and keys.
void WarnOfTerminal(Check& c) {
  // A line named by a word or by DOOR32.SYS leaves the terminal to the sysop.
  if (c.o.NamedLine() != LineKind::Serial || !::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    return;
  // The test before this one looks only at the words. This one covers a handle taken from
  // DOOR32.SYS, where no word was given but the caller is not on this terminal either.
  if (c.chosenLine && *c.chosenLine != LineKind::Serial) return;
  struct stat in {};
  ::fstat(STDIN_FILENO, &in);
  // When the terminal is itself one of the four serial ports there is no warning. Device numbers
  // are compared instead of paths, so a port reached through a link or a second name is still
  // recognised.
  for (int port = 1; port <= 4; ++port) {
    struct stat sp {};
    const std::string path = SerialLine::SerialDevicePath(port, EnvOrEmpty);
    if (!path.empty() && ::stat(path.c_str(), &sp) == 0 && sp.st_rdev == in.st_rdev) return;
  }
  const char* tty = ::ttyname(STDIN_FILENO);
  c.r.Warn(std::string("standard input and output are a terminal (") + (tty ? tty : "?") +
           ") and no STDIO word is given (the caller's line is " +
           (c.chosenLine ? "the serial port" : "none: a LOCAL run") +
           "): the door takes this terminal for the sysop's screen "
           "and keys. Where a BBS runs its doors on a terminal of their own (a pty), that "
           "terminal is the caller's: the caller's keys would act as the sysop's (F5 opens a "
           "shell). Such a door entry needs STDIO.");
}

// The words of `check`: the door's, an unknown "--" word refused unless a file has its name.
std::optional<int> RefusedWords(const std::vector<std::string>& words) {
  // A number returned here is the exit status and ends the run; an empty result means go on. The
  // first word that is turned down decides.
  if (words.empty()) {
    std::fputs(kCheckUsage, stderr);
    return 2;
  }
  for (const std::string& w : words) {
    // The test for a file comes first, so a configuration file that really is named --help is
    // taken as a file and shows no usage.
    if (!w.starts_with("--") || ::access(w.c_str(), F_OK) == 0) continue;
    if (w == "--help") {
      std::fputs(kCheckUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "splitjack check: unknown option %s\n%s", Quoted(w).c_str(), kCheckUsage);
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int RunCheck(const std::vector<std::string>& words, const CheckProgram& program) {
  if (const std::optional<int> refused = RefusedWords(words)) return *refused;
  const StartupOptions o = ParseStartupOptions(words);
  Report r;
  Check c(program, o, r);
  // Set before any step uses the file system, so that notes from the very first lookup are kept.
  // The handler refers to `c`, which lives until the function returns.
  c.fs.SetNoteHandler([&c](const std::string& note) { c.notes.push_back(note); });
  r.Line(program.identity.ProgramTitle + " " + Trim(program.identity.ProgramVersion) +
         ": check of the start-up (nothing is written, removed, locked or logged)");
  ReportRun(c);
  bool readable = false;
  // Stands in for the configuration and the drop file: the values set here are those the caller,
  // time and program steps below go on to read.
  if (o.local) {
    r.Line();
    r.Line("LOCAL: a local game for the sysop, without configuration, drop file or caller.");
    c.s.LocalMode = true;
    c.s.TimeLeftMinutes = 999;
    c.s.ConnectSpeed = "LOCAL";
    c.s.CallerName = "SysOp";
    c.s.LogonMinute = MinuteOfDay(c.clock.Now());
    readable = true;
  } else if (o.configPath.empty()) {
    r.Fail("no configuration file is named (the door shows its \"No Configuration file\" screen)");
  } else if (ReportConfiguration(c) && ReportDropFile(c)) {
    // Reached only when both reports returned true. The drop file is not tried after a bad
    // configuration, because its path comes from there.
    readable = true;
  }
  if (readable) {
    if (!o.local) {
      ReportLine(c);
      WarnOfDropFile(c);
    }
    if (c.s.CallerFirstName.empty()) {
      // Takes the text up to the first blank: "ANN B LEE" gives "ANN". A name of one word leaves
      // the first name empty. It is done before callerNotes, which is handed this record.
      const size_t blank = c.s.CallerName.find(' ');
      if (blank != std::string::npos) c.s.CallerFirstName = c.s.CallerName.substr(0, blank);
    }
    r.Line();
    r.Line("Caller: " + Quoted(c.s.CallerName) +
           (c.s.NodeNumber > 0 ? " on node " + std::to_string(c.s.NodeNumber) : std::string()) +
           ", security level " + std::to_string(c.s.SecurityLevel));
    ReportTime(c);
  }
  ReportFiles(c);
  WarnOfTerminal(c);
  if (readable && program.callerNotes) {
    r.Line();
    r.Line("Before the game (reported, not counted):");
    for (const std::string& n : program.callerNotes(c.fs, c.s)) r.Item(n);
  }
  // Comes after every step that uses the file system, callerNotes included, since any of them may
  // have added a note.
  for (const std::string& n : c.notes) r.Warn("the file system notes: " + n);

  std::string out = r.Text();
  out += "\n";
  if (r.Warnings().empty()) {
    out += "Warnings: none\n";
  } else {
    out += "Warnings:\n";
    for (const std::string& w : r.Warnings()) out += "  WARNING: " + w + "\n";
  }
  out += "\n";
  if (r.Failures().empty()) {
    out += "Result: the start-up would reach the menu.\n";
  } else {
    for (const std::string& f : r.Failures()) out += "FAILED: " + f + "\n";
    out += "Result: the start-up would end before the menu.\n";
  }
  // Under STDIO standard output is the caller's screen: its lines end in CR LF.
  if (o.stdio) {
    std::string crlf;
    // Each LF becomes CR LF, as a caller's terminal needs the CR to return to the first column.
    // The text is converted once, as a whole, so no step above has to know about it.
    for (const char ch : out) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    out = crlf;
  }
  // The report goes out in one piece at the very end, which is what lets the line endings be
  // settled for all of it together.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return r.Failures().empty() ? 0 : 1;
}

}  // namespace hk
