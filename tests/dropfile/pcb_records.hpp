#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dropfile/drop_test.hpp"

namespace hk::test {

// A fixed-length record built field by field: blanks with text and little-endian numbers.
struct Record {
  explicit Record(size_t size, char fill = ' ') : bytes(size, fill) {}
  Record& Text(size_t offset, std::string_view t) {
    bytes.replace(offset, t.size(), t);
    return *this;
  }
  Record& Int16(size_t offset, int v) {
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  Record& Byte(size_t offset, int v) {
    bytes[offset] = static_cast<char>(v);
    return *this;
  }
  std::string bytes;
};

// PCBOARD.SYS of a remote caller on node 2, port 1, logged on at 19:05 with 40 minutes.
inline Record PcboardSys() {
  Record r(128);
  r.Text(0, "-1 0-1 0").Text(9, "-1Y").Text(12, "A").Text(13, "38400").Text(18, "9600 ");
  r.Int16(23, 3).Text(25, "JOHN").Text(40, "HUNTER2").Int16(52, 19 * 60 + 5).Int16(54, 0);
  r.Text(56, "19:05").Int16(61, 60).Int16(63, 512).Text(65, "7").Text(80, " EN ");
  r.Text(84, "JOHN SMITH").Int16(109, 40).Byte(111, 2).Text(125, "1");
  return r;
}

// Record 3 of the PCBOARD user file.
inline Record UserRecord() {
  Record r(400);
  r.Text(25, "AUSTIN, TX").Text(61, "512-555-0100").Text(74, "512-555-0142");
  r.Text(87, "250314").Text(98, "NZ").Text(101, "250301").Byte(107, 50).Int16(108, 42);
  r.Byte(110, 24).Int16(111, 3).Int16(113, 12).Text(123, "Likes cards").Text(185, "261231");
  return r;
}

// The user file with the caller's record 3 between two others.
inline std::string UserFile() {
  return Record(800).bytes + UserRecord().bytes + Record(400).bytes;
}

// USERS.SYS record 1, its text padded with NULs as some BBSes write it.
inline Record UsersSys() {
  Record r(258, '\0');
  r.Text(40, "JOHN SMITH").Text(66, "AUSTIN, TX").Text(91, "HUNTER2");
  r.Text(104, "512-555-0100  ").Text(118, "512-555-0142  ").Int16(132, 1234).Text(134, "11:11 ");
  r.Byte(140, 1).Text(141, "Z").Int16(145, 50).Int16(147, 42).Byte(149, 24).Int16(150, 3);
  r.Int16(152, 12).Text(158, "Likes cards").Int16(220, 30).Int16(226, 7);
  return r;
}

// PCBOARD.DAT with the user file and caller log in lines 29 and 30.
inline std::string PcboardDat(size_t lines) {
  std::vector<std::string> l(lines, "x");
  l[28] = "PCB\\USERS";
  l[29] = "PCB\\CALLER";
  return CrlfLines(l);
}

inline std::string Int16Bytes(int v) {
  return Record(2).Int16(0, v).bytes;
}

// A caller-log record: the text padded to 62 characters, CR LF.
inline std::string CallerLogRecord(std::string text) {
  text.resize(62, ' ');
  return text + "\r\n";
}

}  // namespace hk::test
