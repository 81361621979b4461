// The picture list of test play (F7): every picture with its position, anchor, size, source,
// opacity, angle, zoom, move and delay state, the events that last showed and moved it, and a
// small preview of where it lies on the screen. The game stands still while the list is shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Picture;

// Opens the list; with Shift or the middle mouse button held only the pictures under the mouse
// cursor are listed. Does nothing outside test play.
void ShowPictureList();

// The page the list opens at next. Leaving from the last page with decide or a click starts the
// next opening from the first page again; every other way out keeps the page.
inline int PictureListPage = 0;

// Layout of the list: each picture takes four rows below two title rows.
int PictureListRowHeight(int tileSize, int screenScale);
int PicturesPerPage(int screenHeight, int rowHeight);
int PictureListLastPage(int total, int perPage);
// The list index at which a page's walk starts: just past the (page x perPage)-th listed picture.
size_t PictureListStartIndex(int page, int perPage, const std::vector<bool>& listed);
// The list indices a page shows: at most perPage listed pictures from the page's start.
std::vector<size_t> PictureListPageEntries(int page, int perPage, const std::vector<bool>& listed);
// The screen pixels per pixel of the small preview.
int PictureListPreviewScale(int screenHeight, int screenScale);

// The scroll bar at the right edge; shown only in games up to 640 or from 800 pixels wide.
struct PictureListScrollBar {
  bool shown = false;
  int left = 0, right = 0, top = 0, bottom = 0;
  int thumbTop = 0, thumbBottom = 0;
};
// first: how many listed pictures come before the page; shown: how many the page shows.
PictureListScrollBar PictureListScrollBarFor(int screenWidth, int screenHeight, int first, int shown, int total);

// A quantity on its move from start to target with framesLeft of length frames still to go.
int32_t MovingValue(int32_t target, int32_t start, int32_t framesLeft, int32_t length);
double MovingValue(double target, double start, int32_t framesLeft, int32_t length);

// The three text lines of one picture; the map scroll is in quarter pixels.
struct PictureListEntry {
  std::string line1, line2, line3;
};
PictureListEntry FormatPictureListEntry(const Picture& picture, int32_t mapScrollX, int32_t mapScrollY);
// The longest name of a string picture in bytes.
inline constexpr size_t PictureListTextBytes = 150;
