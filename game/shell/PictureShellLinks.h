// Hands the pictures what they read of the shell each frame: the input, the draw mode, the
// screen tone and the screen capture.
#pragma once

void LinkPicturesToFrame();
