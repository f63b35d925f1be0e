/*
 * Turns the fields of a clock reading into fixed-width text and into counts of seconds, minutes or
 * microseconds, without range checks: a field of 100 or more keeps only its last two digits in
 * text but counts in full in the sums.
 */
#include "terminal/local_time.hpp"

namespace hk {

namespace {

// Appends `v` (0-99) as two digits: the clock's texts are built on every pass of the
// input loop, without a formatted print.
void AppendTwoDigits(std::string& out, int v) {
  v %= 100;
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::string DateText(const LocalTime& t) {
  std::string out;
  AppendTwoDigits(out, t.month);
  out += '-';
  AppendTwoDigits(out, t.day);
  out += '-';
  // The year goes out as two pairs: 1987 gives 19 here, and the next call reduces the whole year
  // to 87.
  AppendTwoDigits(out, t.year % 10000 / 100);
  AppendTwoDigits(out, t.year);
  return out;
}

std::string TimeText(const LocalTime& t) {
  std::string out = HhMmText(t);
  out += ':';
  AppendTwoDigits(out, t.second);
  return out;
}

int32_t SecondsOfDay(const LocalTime& t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDay(const LocalTime& t) {
  // 23:59 gives 1439, so the narrowing loses nothing for a time within a day.
  return static_cast<int16_t>(t.hour * 60 + t.minute);
}

std::string HhMmText(const LocalTime& t) {
  const int h = t.hour % 100;
  const int m = t.minute % 100;
  const char text[5] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                        static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10)};
  return std::string(text, sizeof text);
}

int32_t MicrosIntoMinute(const LocalTime& t) {
  return t.second * 1000000 + t.microsecond;
}

}  // namespace hk
