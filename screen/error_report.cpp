/*
 * Turns run-time error numbers into text and paints an error screen straight on the local console,
 * sending nothing to the caller and not checking whether the local display is on.
 */
#include "screen/error_report.hpp"

#include <string>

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
  // The table may have gaps: 8 and 12 are not in it, so they reach the fallback below.
  for (const ErrorText& e : kErrorTexts)
    if (e.number == errorNumber) return e.text;
  return "Undefined error";
}

void ShowErrorScreen(Output& out, const ErrorScreen& screen, const std::function<void()>& pause) {
  Console& c = out.console;
  // The window set here limits what ClearWindow wipes.
  c.SetWindow(1, screen.clearedRows);
  c.SetAttr(kGreyOnBlack);
  c.ClearWindow();
  c.SetWindow(1, 23);
  c.Teletype(7);
  // Six letters of 8 x 8 cells span rows 8-15 and columns 20-67, above the message; an empty fill
  // draws with character 219.
  BigText(out, "ERROR!", screen.fill, 8, 20, kBlinkWhiteOnRed);
  c.SetCursor(20, 20);
  c.SetAttr(screen.messageAttr);
  c.Write(screen.message);
  if (!screen.tail.empty()) {
    c.SetAttr(kWhiteOnBlack);
    c.Write(screen.tail);
  }
  // Must hold a callable: an empty std::function throws here.
  pause();
}

}  // namespace hk
