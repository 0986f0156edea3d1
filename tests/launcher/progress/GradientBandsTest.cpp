// The band arithmetic of the gradient bar, as tables of cases.
#include <gtest/gtest.h>

#include "launcher/progress/GradientBands.h"

namespace {

const COLORREF kStart = RGB(177, 206, 222);
const COLORREF kEnd = RGB(12, 48, 88);
const COLORREF kBackground = RGB(240, 240, 240);

RECT Client(int width, int height = 20) { return RECT{0, 0, width, height}; }

std::string Describe(COLORREF c)
{
    return "RGB(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c)) + ")";
}

// The fills of a full bar cover [0, width) without gaps or overlaps.
void ExpectContiguous(const std::vector<BarFill>& fills, int width)
{
    int next = 0;
    for (const BarFill& f : fills) {
        if (f.rect.right <= f.rect.left)
            continue;   // an empty fill covers nothing
        EXPECT_EQ(next, f.rect.left);
        next = f.rect.right;
    }
    EXPECT_EQ(width, next);
}

}  // namespace

TEST(GradientBands, BandCount)
{
    struct Case { const char* name; COLORREF start, end; int bands; };
    const Case cases[] = {
        {"dialog colours", kStart, kEnd, 165},
        {"reverse", kEnd, kStart, 165},
        {"blue channel only", RGB(0, 0, 0), RGB(0, 0, 200), 200},
        {"equal colours take the largest start channel", RGB(10, 90, 30), RGB(10, 90, 30), 90},
        {"RGB(0,0,1)", RGB(0, 0, 1), RGB(0, 0, 1), 1},
        {"black", RGB(0, 0, 0), RGB(0, 0, 0), 255},
        {"black channels with a top byte", 0x01000000, 0x01000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bands, GradientBandCount(c.start, c.end));
    }
}

TEST(GradientBands, WorkedColoursOfTheDialogGradient)
{
    const std::vector<BarFill> fills = GradientFills(Client(600), 600, kStart, kEnd, kBackground);
    ASSERT_GE(fills.size(), 165u);
    struct Case { int band; COLORREF color; };
    const Case cases[] = {
        {0, RGB(177, 206, 222)}, {1, RGB(176, 205, 221)}, {2, RGB(175, 204, 220)},
        {82, RGB(95, 127, 155)}, {163, RGB(14, 49, 89)}, {164, RGB(13, 48, 88)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("band " + std::to_string(c.band));
        EXPECT_EQ(Describe(c.color), Describe(fills[c.band].color));
    }
    // The red channel falls by exactly one per band.
    for (int i = 0; i < 165; ++i)
        EXPECT_EQ(177 - i, GetRValue(fills[i].color)) << "band " << i;
}

TEST(GradientBands, SixHundredPixelsAtFifty)
{
    const int filled = GradientFilledWidth(50, 100, 600);
    EXPECT_EQ(300, filled);
    const std::vector<BarFill> fills = GradientFills(Client(600, 20), filled, kStart, kEnd, kBackground);
    // Bands 0..82, then the background.
    ASSERT_EQ(84u, fills.size());
    const BarFill& band82 = fills[82];
    EXPECT_EQ(298, band82.rect.left);
    EXPECT_EQ(301, band82.rect.right);
    EXPECT_EQ(0, band82.rect.top);
    EXPECT_EQ(21, band82.rect.bottom);   // bands reach one below the client
    EXPECT_EQ(Describe(RGB(95, 127, 155)), Describe(band82.color));
    EXPECT_LE(fills[81].rect.right, 300);
    const BarFill& background = fills[83];
    EXPECT_EQ(301, background.rect.left);
    EXPECT_EQ(600, background.rect.right);
    EXPECT_EQ(20, background.rect.bottom);
    EXPECT_EQ(kBackground, background.color);
}

TEST(GradientBands, FilledWidth)
{
    struct Case { int position, upper, right, width; };
    const Case cases[] = {
        {50, 100, 600, 300}, {1, 100, 600, 6}, {100, 100, 600, 600}, {100, 100, 594, 594},
        {33, 100, 594, 196},      // 196.02
        {1, 3, 100, 33},          // 33.33 truncated
        {2, 3, 100, 66},          // 66.67 truncated, not rounded
        {0, 0, 600, 0},           // 0/0 is no width, not garbage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.upper) + " of " + std::to_string(c.right));
        EXPECT_EQ(c.width, GradientFilledWidth(c.position, c.upper, c.right));
    }
}

TEST(GradientBands, PositionsAtBelowAndAboveTheBounds)
{
    struct Case { int position, lower, upper; bool bar; };
    const Case cases[] = {
        {0, 0, 100, false},  {-1, 0, 100, false}, {1, 0, 100, true}, {100, 0, 100, true},
        {101, 0, 100, false}, {10, 10, 90, false}, {11, 10, 90, true}, {91, 10, 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " in " + std::to_string(c.lower) + ".." + std::to_string(c.upper));
        EXPECT_EQ(c.bar, GradientPositionShowsBar(c.position, c.lower, c.upper));
    }
}

TEST(GradientBands, FullBarLeavesNoColumnUnpainted)
{
    // The single-precision band width leaves the last column uncovered for
    // many widths; it takes the last band's colour.
    int shortWidths = 0;
    for (int width = 100; width < 1000; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        const std::vector<BarFill> fills = GradientFills(Client(width), width, kStart, kEnd, kBackground);
        ExpectContiguous(fills, width);
        ASSERT_GE(fills.size(), 165u);
        EXPECT_EQ(fills[164].color, fills.back().color);
        if (fills.size() == 166u) {
            ++shortWidths;
            EXPECT_EQ(fills[164].rect.right, fills[165].rect.left);
            EXPECT_EQ(width, fills[165].rect.right);
        } else {
            EXPECT_EQ(165u, fills.size());
        }
    }
    // 594 pixels is one of them.
    const std::vector<BarFill> fills594 = GradientFills(Client(594), 594, kStart, kEnd, kBackground);
    ASSERT_EQ(166u, fills594.size());
    EXPECT_EQ(593, fills594[164].rect.right);
    EXPECT_EQ(Describe(RGB(13, 48, 88)), Describe(fills594[165].color));
    EXPECT_GT(shortWidths, 300);
    EXPECT_LT(shortWidths, 600);
}

TEST(GradientBands, PartialBarEndsOnABandEdgeAndTheBackgroundFollows)
{
    for (int width : {100, 397, 594, 600, 999}) {
        for (int position = 1; position < 100; ++position) {
            SCOPED_TRACE("width " + std::to_string(width) + " position " + std::to_string(position));
            const int filled = GradientFilledWidth(position, 100, width);
            const std::vector<BarFill> fills = GradientFills(Client(width), filled, kStart, kEnd, kBackground);
            ExpectContiguous(fills, width);
            const BarFill& last = fills.back();
            EXPECT_EQ(kBackground, last.color);
            // The coloured part reaches at least the filled width.
            EXPECT_GT(last.rect.left, filled);
            // Every band before the crossing one ends at or before the filled width.
            EXPECT_LE(fills[fills.size() - 3].rect.right, filled);
        }
    }
}

TEST(GradientBands, SingleColourBars)
{
    {
        SCOPED_TRACE("equal colours: one solid colour");
        const COLORREF c = RGB(40, 120, 60);
        const std::vector<BarFill> fills = GradientFills(Client(600), 600, c, c, kBackground);
        ASSERT_EQ(120u, fills.size());   // band width exactly 5
        for (const BarFill& f : fills)
            EXPECT_EQ(c, f.color);
        ExpectContiguous(fills, 600);
    }
    {
        SCOPED_TRACE("RGB(0,0,1): one band as wide as the bar, whatever the position");
        const COLORREF c = RGB(0, 0, 1);
        for (int position : {1, 50, 100}) {
            const std::vector<BarFill> fills =
                GradientFills(Client(600), GradientFilledWidth(position, 100, 600), c, c, kBackground);
            ASSERT_FALSE(fills.empty());
            EXPECT_EQ(0, fills[0].rect.left);
            EXPECT_EQ(600, fills[0].rect.right);
            EXPECT_EQ(c, fills[0].color);
            for (size_t i = 1; i < fills.size(); ++i)
                EXPECT_EQ(fills[i].rect.left, fills[i].rect.right) << "only empty fills after the band";
        }
    }
    {
        SCOPED_TRACE("black: 255 black bands");
        const std::vector<BarFill> fills = GradientFills(Client(510), 510, 0, 0, kBackground);
        ASSERT_EQ(255u, fills.size());
        for (const BarFill& f : fills) {
            EXPECT_EQ(0u, f.color);
            EXPECT_EQ(2, f.rect.right - f.rect.left);
        }
    }
    {
        SCOPED_TRACE("no band at all: the background");
        const std::vector<BarFill> fills = GradientFills(Client(300), 300, 0x01000000, 0x01000000, kBackground);
        ASSERT_EQ(1u, fills.size());
        EXPECT_EQ(kBackground, fills[0].color);
        EXPECT_EQ(300, fills[0].rect.right);
    }
}

TEST(GradientBands, PercentText)
{
    struct Case { int position, lower, upper; const char* text; };
    const Case cases[] = {
        {50, 0, 100, "50%"}, {1, 0, 100, "1%"}, {100, 0, 100, "100%"},
        {15, 10, 20, "50%"}, {1, 0, 3, "33%"}, {2, 0, 3, "67%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, GradientPercentText(c.position, c.lower, c.upper));
    }
}

TEST(GradientBands, DerivedDefaultEndColourWrapsEachChannel)
{
    struct Case { COLORREF start, end; };
    const Case cases[] = {
        {RGB(10, 100, 20), RGB(96, 15, 21)},
        {RGB(200, 50, 255), RGB(30, 221, 0)},
        {RGB(0, 0, 0), RGB(86, 171, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.start));
        EXPECT_EQ(Describe(c.end), Describe(GradientDerivedEndColor(c.start)));
    }
}
