// The variable watch of test play (F9): every number variable set, string variable, system
// variable and system string with its name from the System DB, in columns of short lines over the
// darkened screen, page by page. The game stands still while it is shown.
#pragma once
#include <cstddef>
#include <cstdint>

// Shows the watch; resetShift first moves the view back to its left edge. Does nothing outside
// test play.
void ShowVariableWatch(bool resetShift);

// Subtracted from the x of everything the watch draws; kept between openings.
inline int VariableWatchShift = 0;

// Columns stand this far apart; every line is this high.
inline constexpr int VariableWatchColumnWidth = 320;
inline constexpr int VariableWatchLineHeight = 10;
// The longest text value shown, in bytes.
inline constexpr size_t VariableWatchTextBytes = 32;

// The width of one page: the columns whose x lies below it share a page.
int VariableWatchPageWidth(int screenWidth, int screenScale);

// Where the next line of the watch goes. Headings may go lower than entries, which keep clear of
// the scroll bar; a line that would reach past its limit starts the next column. An entry in a
// column at or beyond the page width starts a new page at the left, keeping the line's height; a
// heading stays on its page while its column is still on the screen, and leads the new page when
// it would stand beyond the screen's right edge.
struct WatchPlacement {
  int x = 0, y = 0;
  bool newPage = false;  // the page so far is to be shown before this line is drawn
};
class VariableWatchCursor {
 public:
  VariableWatchCursor(int screenWidth, int screenHeight, int pageWidth)
      : screenWidth_(screenWidth), screenHeight_(screenHeight), pageWidth_(pageWidth) {}
  WatchPlacement PlaceHeading() { return Place(screenHeight_ - 8, screenWidth_); }
  WatchPlacement PlaceEntry() { return Place(screenHeight_ - 28, pageWidth_); }
  int x() const { return x_; }

 private:
  // A line whose column lies at or beyond newPageFrom goes to a new page.
  WatchPlacement Place(int limit, int newPageFrom);
  int screenWidth_, screenHeight_, pageWidth_;
  int x_ = 0, y_ = VariableWatchLineHeight;
};

// The scroll thumb's left and right edge after drawnBefore of total entries were shown on earlier
// pages and drawnSoFar in all.
struct WatchThumb {
  int left = 0, right = 0;
};
WatchThumb VariableWatchThumb(int screenWidth, int drawnBefore, int drawnSoFar, int total);
