#include "launcher/progress/GradientBands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Channels {
    int r, g, b;
};

Channels Split(COLORREF c) {
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// Truncates toward zero and keeps the low 8 bits, as a colour channel.
int ChannelByte(double value) {
    return static_cast<int>(static_cast<long long>(value) & 0xFF);
}

}  // namespace

int GradientBandCount(COLORREF start, COLORREF end) {
    const Channels s = Split(start), e = Split(end);
    const int dR = e.r - s.r, dG = e.g - s.g, dB = e.b - s.b;
    if (dR == 0 && dG == 0 && dB == 0) {
        if (start == 0)
            return 255;
        return std::max({s.r, s.g, s.b});
    }
    return std::max({std::abs(dR), std::abs(dG), std::abs(dB)});
}

bool GradientPositionShowsBar(int position, int lower, int upper) {
    return position > lower && position <= upper;
}

COLORREF GradientDerivedEndColor(COLORREF start) {
    return RGB((GetRValue(start) + 86) & 0xFF, (GetGValue(start) - 85) & 0xFF,
               (GetBValue(start) + 1) & 0xFF);
}

int GradientFilledWidth(int position, int upper, int clientRight) {
    const float width = static_cast<float>(
        static_cast<double>(position) / static_cast<double>(upper) * clientRight);
    if (!std::isfinite(width) || width < 0.0f)
        return 0;
    return static_cast<int>(width);
}

std::vector<BarFill> GradientFills(const RECT& client, int filledWidth,
                                        COLORREF start, COLORREF end,
                                        COLORREF background) {
    std::vector<BarFill> fills;
    const Channels s = Split(start), e = Split(end);
    int dR = e.r - s.r, dG = e.g - s.g, dB = e.b - s.b;
    const bool singleColour = dR == 0 && dG == 0 && dB == 0;
    if (singleColour) {
        dR = s.r;
        dG = s.g;
        dB = s.b;
    }
    const int bands = GradientBandCount(start, end);
    if (bands == 0) {
        // Possible only for a colour value with a non-zero top byte and black
        // channels; paint the background rather than leave the bitmap unset.
        fills.push_back({{0, 0, client.right, client.bottom}, background});
        return fills;
    }

    // Width and increments are single precision on purpose: the band edges
    // follow from exactly these values.
    const float bandWidth = static_cast<float>(client.right) / bands;
    const float stepR = static_cast<float>(dR) / bands;
    const float stepG = static_cast<float>(dG) / bands;
    const float stepB = static_cast<float>(dB) / bands;

    for (int i = 0; i < bands; ++i) {
        BarFill band;
        band.rect.left = static_cast<LONG>(static_cast<double>(i) * bandWidth);
        band.rect.top = 0;
        band.rect.right = static_cast<LONG>(static_cast<double>(i + 1) * bandWidth);
        band.rect.bottom = client.bottom + 1;
        if (singleColour) {
            band.color = start;
        } else {
            band.color = RGB(ChannelByte(s.r + static_cast<double>(i) * stepR),
                             ChannelByte(s.g + static_cast<double>(i) * stepG),
                             ChannelByte(s.b + static_cast<double>(i) * stepB));
        }
        fills.push_back(band);
        if (band.rect.right > filledWidth) {
            fills.push_back({{band.rect.right, 0, client.right, client.bottom}, background});
            return fills;
        }
    }

    // The single-precision band width can leave the last column(s) uncovered;
    // they belong to the coloured part, so they take the last band's colour.
    const BarFill& last = fills.back();
    if (last.rect.right < client.right)
        fills.push_back({{last.rect.right, 0, client.right, client.bottom + 1}, last.color});
    return fills;
}

std::string GradientPercentText(int position, int lower, int upper) {
    const float scaled = static_cast<float>((position - lower) * 100.0);
    const float percent = static_cast<float>(scaled / static_cast<float>(upper - lower));
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(percent));
    return text;
}
