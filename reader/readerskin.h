#pragma once

#include <QColor>
#include <QPalette>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The reader's two skins: the day book and the night book, and how the windows beside the
// book (目录, 查找, 书签, the read-aloud panel) follow them through their palettes.

namespace Qel3 {

struct SkinColours
{
    QColor pageText;
    QColor pageNumber;
    // Around the book in full screen.
    QColor fullScreenBackground;
    // Behind a found word.
    QColor highlight;
};

SkinColours skinColours(bool night);

// The book picture of a skin.
QString bookPictureOf(bool night);

// The palette of a window beside the book at night: dark paper, light ink, made from its
// day palette's roles.
QPalette nightPalette(const QPalette &day);

// Gives window (and its children) the night palette, or its own day palette back.
void followSkin(QWidget *window, bool night);

// The contrast ratio of two colours as the accessibility guidelines measure it (1 to 21).
qreal contrastRatio(const QColor &a, const QColor &b);

} // namespace Qel3
