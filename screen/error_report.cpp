#include "screen/error_report.hpp"

#include <string>

#include "door/clock_helpers.hpp"
#include "platform/program_end.hpp"
#include "platform/text.hpp"
#include "screen/display.hpp"

namespace hk {

namespace {

struct ErrorText {
  int16_t number;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {1, "NEXT without FOR"},    {2, "Syntax Error"},           {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},         {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},       {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},   {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},     {26, "FOR without NEXT"},      {29, "WHILE without WEND"},
    {30, "WEND without WHILE"}, {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},     {54, "Bad File Mode"},         {55, "File already OPEN"},
    {57, "Device I/O Error"},   {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},     {63, "Bad record number"},     {64, "Bad file name"},
    {68, "Device unavailable"}, {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
};

}  // namespace

std::string RuntimeErrorText(int16_t errorNumber) {
  for (const ErrorText& e : kErrorTexts)
    if (e.number == errorNumber) return e.text;
  return "Undefined error";
}

void AppendLogNote(Door& d, std::string_view note) {
  d.fs.Append("HATCHKIT.ERR",
              std::string(note) + " ON " + DateOfTodayText(d) + " AT " + TimeOfDayText(d) + "\r\n");
}

void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor) {
  AppendLogNote(d, "Hatchkit: ERROR # " + NumberText(errorNumber) + " " +
                       (fromExitDoor ? " AT LINE " : " in Line") + NumberText(line) + " ");
}

void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line) {
  DoorState& s = d.state;
  if (line >= 10 && line <= 70 && line % 10 == 0) {
    s.LocalMode = 1;
    s.LocalDisplayOn = -1;
  }
  const std::string text = RuntimeErrorText(errorNumber);

  d.console.SetWindow(1, 23);
  d.console.SetAttr(0x07);
  d.console.ClearWindow();
  d.console.Teletype(7);
  BigText(d, "ERROR!", " ", 8, 20, 207);
  d.console.SetCursor(20, 20);
  d.console.SetAttr(static_cast<uint8_t>(MakeAttribute(12 + 16, 0)));
  d.console.Write(text);
  d.console.SetAttr(static_cast<uint8_t>(MakeAttribute(15, 0)));
  d.console.Write("  Aborting.......\r\n");
  PauseSeconds(d, 2);

  // The program ends whatever happens to the log: a log that cannot be written must not
  // turn the report into a second error.
  try {
    AppendErrorLog(d, errorNumber, line, false);
  } catch (const RuntimeError&) {
  }

  d.line.Flush();
  if (d.line.IsOpen()) d.line.ComClose();
  // The normal end's code: 1 would tell a BBS that reads it as a hang-up to log the
  // caller off; the error itself is in HATCHKIT.ERR.
  throw ProgramEnd{d.exitCode};
}

}  // namespace hk
