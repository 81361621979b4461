// The icons that "\i[n]" and "\iS[n]" draw: the files the icon list names, or the "icon" + number
// + ".png" files of the BasicData folder, kept in the icon lists of the message font table.
#pragma once
#include <string>
#include <vector>

void LoadMessageIcons();

struct IconSource {
  std::string name;  // relative to the data folder
  int number = 0;
};
// The entries of an icon list's text: one file name per line relative to BasicData, the number
// read from the characters after the fourth; carriage returns are dropped, a last line without a
// line feed counts, lines under four bytes are skipped.
std::vector<IconSource> ParseIconList(const std::string& text);
// The icon files of a folder (UTF-8, ending with a separator): "icon" with up to three characters
// and ".png", then with four characters where they give 1,000 or more.
std::vector<IconSource> SearchIconFolder(const std::string& folder);
