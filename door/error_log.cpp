#include "door/error_log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "door/clock_helpers.hpp"
#include "dropfile/kinds.hpp"
#include "platform/user_database.hpp"
#include "screen/display.hpp"
#include "screen/error_report.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr const char* kErrorLog = "HATCHKIT.ERR";

// " ON " date " AT " time and the line end, after each line of the log.
std::string LogLineEnd(Door& d) {
  return " ON " + DateOfTodayText(d) + " AT " + TimeOfDayText(d) + "\r\n";
}

// Appends `lines` to HATCHKIT.ERR in one write; what failed, number 0 when nothing did.
RuntimeError AppendToLog(Door& d, const std::string& lines) {
  try {
    d.fs.Append(kErrorLog, lines);
  } catch (const RuntimeError& e) {
    return e;
  }
  return {};
}

// The report line of ReportRuntimeError or of ExitDoor, without the date and time.
std::string ErrorLine(int16_t errorNumber, int16_t line, bool fromExitDoor) {
  return "Hatchkit: ERROR # " + NumberText(errorNumber) + " " +
         (fromExitDoor ? " AT LINE " : " in Line") + NumberText(line) + " ";
}

// Row 22 of the local error screen when the log could not be written.
void ShowLogNotWritten(Door& d, int16_t failed) {
  d.console.SetCursor(22, 20);
  d.console.SetAttr(kLightRedOnBlack);
  d.console.Write(std::string(kErrorLog) + " not written: " + RuntimeErrorText(failed));
  d.console.SetAttr(kGreyOnBlack);
}

// Which node the note is about: the drop file's node, or before it is known the
// configuration file that stands for it (unless that is the file the note names).
std::string NodeText(Door& d, const std::string& named) {
  if (d.drop.NodeNumber > 0) return "node " + std::to_string(d.drop.NodeNumber);
  if (d.options.local || d.options.configPath.empty()) return "node unknown";
  const std::string config = d.fs.PathOf(ToUpper(d.options.configPath));
  return config == named ? "node unknown" : "node unknown, configuration " + config;
}

// The file and its cause: ": " path ": " cause, as far as they are known.
std::string FileAndCause(const RuntimeError& e) {
  std::string out;
  if (!e.path.empty()) out += ": " + e.path;
  if (e.sysErr != 0) {
    out += std::string(": ") + std::strerror(e.sysErr);
  } else if (e.why != nullptr) {
    out += std::string(": ") + e.why;
  }
  return out;
}

// What the sysop can do, where the door knows it: who the door runs as when it was
// refused, which file names a drop file that is missing.
std::string Fix(Door& d, const RuntimeError& e) {
  if (e.sysErr == EACCES || e.sysErr == EPERM || (e.number == 70 && e.sysErr == 0)) {
    const uid_t uid = ::geteuid();
    return "; the door runs as user " + LocalUserName(uid) + " (uid " + std::to_string(uid) +
           ", gid " + std::to_string(::getegid()) + ")";
  }
  const bool missing = e.sysErr == ENOENT || e.sysErr == ENOTDIR;
  if (!missing || e.path.empty() || d.options.local || d.options.configPath.empty()) return {};
  const std::string config = ToUpper(d.options.configPath);
  if (!d.drop.DropFilePath.empty() && e.path == d.fs.PathOf(d.drop.DropFilePath))
    return "; line 1 of " + d.fs.PathOf(config) + " names it";
  if (e.path == d.fs.PathOf(config)) return "; the door's command line names it";
  return {};
}

}  // namespace

std::string ErrorNote(Door& d, const RuntimeError& e) {
  return NodeText(d, e.path) + ": error " + std::to_string(e.number) + " (" +
         RuntimeErrorText(e.number) + ") at line " + std::to_string(e.line) + FileAndCause(e) +
         Fix(d, e);
}

std::string LogNotWrittenNote(Door& d, const RuntimeError& failure) {
  return NodeText(d, {}) + ": " + kErrorLog + " not written" + FileAndCause(failure) +
         Fix(d, failure);
}

void AppendLogNote(Door& d, std::string_view note) {
  // Skipped when it fails: a note never becomes an error of its own.
  AppendToLog(d, std::string(note) + LogLineEnd(d));
}

void AppendFileNote(Door& d, std::string_view text) {
  AppendLogNote(d, "Hatchkit: NOTE " + std::string(text));
}

void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor) {
  const RuntimeError failed =
      AppendToLog(d, ErrorLine(errorNumber, line, fromExitDoor) + LogLineEnd(d));
  if (failed.number != 0) ShowLogNotWritten(d, failed.number);
}

void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line) {
  ReportRuntimeError(d, RuntimeError{errorNumber, line});
}

void ReportRuntimeError(Door& d, const RuntimeError& error) {
  DropFileRecord& s = d.drop;
  if (DropFileErrorShownLocally(error.line)) {
    s.LocalMode = true;
    s.LocalDisplayOn = true;
  }
  const std::string text = RuntimeErrorText(error.number);
  ShowErrorScreen(d,
                  {.clearedRows = 23,
                   .fill = " ",
                   .message = text,
                   .messageAttr = kBlinkLightRedOnBlack,
                   .tail = "  Aborting.......\r\n"},
                  [&] { PauseSeconds(d, 2); });

  // The report line stays as it always was, and comes first: its note follows it in the
  // same write, so that no other node's line comes between them.
  const std::string note = ErrorNote(d, error);
  const bool named = !error.path.empty() || error.sysErr != 0 || error.why != nullptr;
  std::string lines = ErrorLine(error.number, error.line, false) + LogLineEnd(d);
  if (named) lines += "Hatchkit: NOTE " + note + LogLineEnd(d);
  // The program ends whatever happens to the log: a log that cannot be written does not
  // turn the report into a second error.
  const RuntimeError failed = AppendToLog(d, lines);
  if (failed.number != 0) ShowLogNotWritten(d, failed.number);

  std::string notes[2] = {note};
  if (failed.number != 0) notes[1] = LogNotWrittenNote(d, failed);
  for (const std::string& n : notes) {
    if (n.empty()) continue;
    if (d.noteToStandardError) d.noteToStandardError(n);
    if (failed.number != 0 && d.noteToSystemLog) d.noteToSystemLog(n);
  }
}

}  // namespace hk
