#pragma once

#include <cstdint>
#include <string>

namespace hk {

// A local wall-clock reading.
struct LocalTime {
  int year = 1980;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

// "MM-DD-YYYY".
std::string DateText(const LocalTime& t);
// "HH:MM:SS".
std::string TimeText(const LocalTime& t);
// Whole seconds since midnight.
int32_t SecondsOfDay(const LocalTime& t);
// Minutes since midnight: hours x 60 + minutes.
int16_t MinuteOfDay(const LocalTime& t);
// "HH:MM".
std::string HhMmText(const LocalTime& t);
// Microseconds since the start of the minute (0 to 59,999,999).
int32_t MicrosIntoMinute(const LocalTime& t);

}  // namespace hk
