#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.hpp"

namespace sj {

// The top-ten list in memory: places 1-10 (index 0-9).
struct TopTen {
  std::array<int32_t, 10> scores{};
  std::array<std::string, 10> names{};
};

// The list file as read: its first line names the plain bulletin.
struct TopTenFile {
  std::string bulletinPath;
  TopTen list;
};

// The three files a posting writes.
struct TopTenTexts {
  std::string plainBulletin;
  std::string ansiBulletin;
  std::string listFile;
};

// Pure text functions of the list.

// Reads the list file's lines: the bulletin's path, then ten places ("score,name"; a line
// without a comma is an empty place). Fewer than 11 lines: run-time error 62.
TopTenFile ParseTopTen(const std::vector<std::string>& lines);
// What makes the list file's lines unusable, or "" when they can be read: fewer than 11
// lines, or a first line (the bulletin's path) that is empty or holds control bytes
// (NUL included). The places are read leniently whatever they hold.
std::string_view TopTenDamage(const std::vector<std::string>& lines);
// The plain and ANSI bulletins and the list file for the list, titled `title`, updated at
// `date` ("MM-DD-YYYY") and `time` ("HH:MM").
TopTenTexts TopTenFiles(const TopTenFile& file, std::string_view title, std::string_view date,
                        std::string_view time);
// The list after the caller's score: it takes the first place it beats, unless the caller
// already stands there with as much; the caller's old place (or the last) drops out.
TopTen EnterScore(TopTen list, std::string_view callerName, int32_t score);
// The kit's second way: the caller's place (or the last, when beaten) is replaced, then the
// list is sorted.
TopTen EnterScoreSorted(TopTen list, std::string_view callerName, int32_t score);
// The ANSI bulletin's path for a plain bulletin's path: "G" goes into the file name (the
// part after the last "/" or "\"), before its extension.
std::string AnsiBulletinPath(std::string_view plainPath);

// The list's files.

// Makes sure the list file exists and reads it. A file of fewer than 10 bytes is made
// again; a damaged one (TopTenDamage) too, with a line in HATCHKIT.ERR.
TopTenFile LoadTopTen(hk::Door& d);
// Writes the plain bulletin, the ANSI bulletin and the list file.
void WriteBulletin(hk::Door& d, const TopTenFile& file);
// Enters the caller's score into the list and rewrites list and bulletins.
void PostScore(hk::Door& d, int32_t score);
// The kit's second way to post a score (replace, then sort).
void PostScoreSorted(hk::Door& d, int32_t score);
// "Y": asks first; then shows the plain bulletin to the caller.
void OfferTopTen(hk::Door& d, std::string_view ask);

}  // namespace sj
