#include "ErrorWindow.h"

// The box and its lines are drawn once the graphics front end and the fonts are in place; until
// then the window shows nothing and the log and the debug log carry the report.
void DrawErrorWindow(const ErrorWindowLayout& layout) {}

// Without fonts the window draws no text: a report the player must read before the program ends
// goes to a message box instead.
bool ErrorWindowDrawsText() { return false; }
