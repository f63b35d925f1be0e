#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// The top-ten list in memory: places 1-10 (index 0-9).
struct TopTen {
  std::array<int32_t, 10> scores{};
  std::array<std::string, 10> names{};
};

// Makes sure the list file exists and reads it.
void LoadTopTen(Door& d, std::string& listPath, std::string& bulletinPath, TopTen& list);
// Writes the plain bulletin, the ANSI bulletin and the list file.
void WriteBulletin(Door& d, const std::string& listPath, const std::string& bulletinPath,
                   const TopTen& list);
// Enters the caller's score into the list and rewrites list and bulletins.
void PostScore(Door& d, int32_t score);
// The kit's second way to post a score (replace, then sort).
void PostScoreSorted(Door& d, int32_t score);
// "Y": asks first; then shows the plain bulletin to the caller.
void OfferTopTen(Door& d, std::string_view ask);
// The ANSI bulletin's path for a plain bulletin's path: "G" goes into the file name (the
// part after the last "/" or "\"), before its extension.
std::string AnsiBulletinPath(std::string_view plainPath);

}  // namespace hk
