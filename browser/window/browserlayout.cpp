/*
 * Gives the designed positions of the toolbar and page area and recomputes them for a new client
 * size. layoutBrowser changes its own copy and returns it, so a refused size keeps its previous
 * value only if the caller passes in the last result.
 */
#include "browser/window/browserlayout.h"

namespace Qel3 {

namespace {

// A control refuses a negative width or height and keeps what it had.
void setExtent(float &extent, float value)
{
    if (value >= 0)
        extent = value;
}

} // namespace

BrowserGeometry designGeometry()
{
    BrowserGeometry g;
    g.toolBar = {0, 0, 13515, 510};
    g.toolImage1 = {513, 90, 300, 300};
    g.toolImage6 = {2655, 90, 300, 300};
    g.bar1 = {3015, 45, 4965, 345};
    g.bar2 = {8055, 45, 4200, 345};
    g.goImage = {4635, 45, 300, 300};
    g.addressBox = {45, 30, 4515, 320};
    g.mainWeb = {135, 630, 6360, 5595};
    g.webView = {0, 0, 6360, 5595};
    return g;
}

BrowserGeometry layoutBrowser(float clientWidth, float clientHeight, BrowserGeometry g)
{
    g.toolBar.top = 0;
    g.toolBar.left = 0;
    setExtent(g.toolBar.width, clientWidth - 5);
    g.bar1.top = g.toolImage1.top - 25;
    g.bar1.left = g.toolImage6.left + g.toolImage6.width + 80;
    // From the design geometry with clientWidth 13520, the toolbar is 13515 wide and bar1 gets
    // 13515 - 4200 - 2655 - 300 = 6360; goImage.left is then 5860 and the address box 5755 wide.
    setExtent(g.bar1.width,
              g.toolBar.width - g.bar2.width - g.toolImage6.left - g.toolImage6.width);
    g.bar2.top = g.bar1.top;
    g.bar2.left = g.bar1.left + g.bar1.width;
    g.goImage.left = g.bar1.width - g.goImage.width - 200;
    setExtent(g.addressBox.width, g.goImage.left - g.addressBox.left - 60);
    g.mainWeb.top = g.toolBar.top + g.toolBar.height;
    g.mainWeb.left = 0;
    setExtent(g.mainWeb.width, g.toolBar.width - 10);
    setExtent(g.mainWeb.height, clientHeight - g.toolBar.height);
    g.webView.left = 0;
    g.webView.top = 0;
    setExtent(g.webView.width, g.mainWeb.width - 5);
    setExtent(g.webView.height, g.mainWeb.height);
    return g;
}

} // namespace Qel3
