// The arithmetic of the gradient progress bar, kept free of windows so that it
// can be checked band by band.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One solid fill of the bar: the rectangle [left, right) x [top, bottom) in the
// colour given.
struct BarFill {
    RECT rect;
    COLORREF color;
};

// Number of colour bands between two colours: the largest channel difference,
// or, for equal colours, the largest channel of the start colour (255 for black).
int GradientBandCount(COLORREF start, COLORREF end);

// Whether a position draws the bar at all: only inside (lower, upper]; other
// positions show the plain button face.
bool GradientPositionShowsBar(int position, int lower, int upper);

// The end colour that goes with a start colour when captions have no
// gradient: RGB(R + 86, G - 85, B + 1), each channel wrapping at 256.
COLORREF GradientDerivedEndColor(COLORREF start);

// Filled width in pixels for a position inside (lower, upper]: position / upper
// times the client's right edge, rounded to single precision and truncated.
// A result that is not a finite non-negative number gives 0.
int GradientFilledWidth(int position, int upper, int clientRight);

// The fills that paint a bar of the given client rectangle (left and top 0)
// up to filledWidth: one per band up to the first band that reaches past the
// filled width, then the background from that band's right edge. When the bands
// run out before the right edge (single-precision band width), the remaining
// columns take the last band's colour; with no band at all the bar takes the
// background colour.
std::vector<BarFill> GradientFills(const RECT& client, int filledWidth,
                                        COLORREF start, COLORREF end,
                                        COLORREF background);

// The percentage text, e.g. "50%".
std::string GradientPercentText(int position, int lower, int upper);
