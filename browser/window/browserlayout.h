#pragma once

// Geometry of the browser window's toolbar strip and page area, in twips (1440 per
// inch, 15 per pixel at 96 dpi), single precision as the window computes it.

namespace Qel3 {

struct TwipRect
{
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;

    friend bool operator==(const TwipRect &, const TwipRect &) = default;
};

// The controls the resize layout reads or moves.
struct BrowserGeometry
{
    TwipRect toolBar;    // picMainToolBar
    TwipRect toolImage1; // imgToolBar(1)
    TwipRect toolImage6; // imgToolBar(6)
    TwipRect bar1;       // picBar1
    TwipRect bar2;       // picBar2
    TwipRect goImage;    // imgToolBar(91), inside picBar1
    TwipRect addressBox; // txtURL, inside picBar1
    TwipRect mainWeb;    // picMainWeb
    TwipRect webView;    // webMain, inside picMainWeb

    friend bool operator==(const BrowserGeometry &, const BrowserGeometry &) = default;
};

// The controls as the window is designed, before the first resize.
BrowserGeometry designGeometry();

// The resize layout: eighteen assignments in a fixed order, each reading the values left
// by the ones before it. A negative width or height is refused: that control keeps its
// previous value and the following steps go on with it.
BrowserGeometry layoutBrowser(float clientWidth, float clientHeight, BrowserGeometry g);

} // namespace Qel3
