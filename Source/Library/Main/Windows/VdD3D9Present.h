// The Direct3D 9 present: where the picture lands in the window and the bands around it that a
// maximised window paints itself.
#pragma once
#include <windows.h>

namespace VaDed {

// The picture's rectangle in the window. In exclusive full screen with a resolution mode it is
// the screen itself; in a maximised window (not of fixed layout) it is centred in the client
// rectangle recorded at maximising, each edge snapping to the client's edge within 1 pixel;
// otherwise it is the screen scaled by the extend rate at the top-left corner.
RECT Graphics_D3D9_PresentDestRect(int screenWidth, int screenHeight, double rateX, double rateY, int fullScreenMode,
                                   int maximised, int fixedLayout, const RECT& maximisedClient);
// The bands of the client rectangle `client` outside the picture `picture`, top, bottom, left and
// right, each only where the edges differ; answers their count.
int Graphics_D3D9_BorderBands(const RECT& client, const RECT& picture, RECT bands[4]);
// Border painting: a repaint request restarts the countdown at 3; each present that paints lowers
// it. Answers whether this present paints the borders.
bool Graphics_D3D9_BorderCountdownStep(int* countdown, int* repaintRequest);

int D3D9Api_Device_CopySubBackBuffer(const RECT* rect);
// The flip: the sub back buffer made when it is drawn into, then the present.
int Graphics_D3D9_Present();

}  // namespace VaDed
