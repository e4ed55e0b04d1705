/*
 * Supplies the colours of the day and night skins, switches a window's palette between them and
 * measures how well two colours stand apart. followSkin() is the part that acts on a widget: it
 * saves the window's day palette, has nightPalette() derive the dark one from it, and later puts
 * the saved one back. That saved palette lives on the window itself as a dynamic property, so
 * nothing is kept here between calls.
 */
#include "reader/readerskin.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace Qel3 {

namespace {
const char kDayPalette[] = "qel3DayPalette";

// Turns an sRGB channel from 0 to 1 into linear light: a straight line near black, a power curve
// above it. For example 0.5 becomes about 0.214.
qreal channel(qreal c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor &colour)
{
    // The weights add up to 1, so white gives 1 and black 0. Alpha is ignored.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
           + 0.0722 * channel(colour.blueF());
}
} // namespace

SkinColours skinColours(bool night)
{
    // The values fill SkinColours by position, so their order must follow the struct's fields. The
    // highlight is translucent in both skins.
    if (night)
        return {QColor(0xc9, 0xc5, 0xbc), QColor(0x8c, 0x86, 0x7b), QColor(0x0b, 0x0b, 0x0a),
                QColor(0x6b, 0x4e, 0x0c, 230)};
    return {QColor(0x2a, 0x22, 0x1a), QColor(0x7a, 0x66, 0x4e), QColor(0x1a, 0x18, 0x16),
            QColor(0xf2, 0xc9, 0x4c, 200)};
}

QString bookPictureOf(bool night)
{
    return night ? QStringLiteral(":/qel3/book-night.svg") : QStringLiteral(":/qel3/book.svg");
}

QPalette nightPalette(const QPalette &day)
{
    // Roles not set below keep their day values.
    QPalette pal = day;
    const QColor paper(0x22, 0x21, 0x1f);
    const QColor field(0x1a, 0x19, 0x18);
    const QColor ink(0xc9, 0xc5, 0xbc);
    const QColor dim(0x8c, 0x86, 0x7b);
    const QColor button(0x33, 0x31, 0x2e);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, paper);
        pal.setColor(group, QPalette::Base, field);
        pal.setColor(group, QPalette::AlternateBase, paper);
        pal.setColor(group, QPalette::WindowText, ink);
        pal.setColor(group, QPalette::Text, ink);
        pal.setColor(group, QPalette::Button, button);
        pal.setColor(group, QPalette::ButtonText, ink);
        pal.setColor(group, QPalette::PlaceholderText, dim);
        pal.setColor(group, QPalette::Highlight, QColor(0x5a, 0x3a, 0x2a));
        pal.setColor(group, QPalette::HighlightedText, QColor(0xee, 0xea, 0xe2));
        pal.setColor(group, QPalette::ToolTipBase, button);
        pal.setColor(group, QPalette::ToolTipText, ink);
        // From Light to Shadow the shades run from lightest to darkest, with the button colour
        // between Midlight and Mid, as styles expect when they draw raised and sunken edges.
        pal.setColor(group, QPalette::Light, QColor(0x4a, 0x47, 0x43));
        pal.setColor(group, QPalette::Midlight, QColor(0x3c, 0x3a, 0x37));
        pal.setColor(group, QPalette::Mid, QColor(0x2a, 0x29, 0x27));
        pal.setColor(group, QPalette::Dark, QColor(0x12, 0x11, 0x10));
        pal.setColor(group, QPalette::Shadow, Qt::black);
        pal.setColor(group, QPalette::Link, QColor(0x9c, 0xb8, 0xd8));
    }
    // Disabled is a group of its own that the loop leaves out; its text takes the dim ink so that
    // it looks inactive.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    pal.setColor(QPalette::Disabled, QPalette::Text, dim);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    pal.setColor(QPalette::Disabled, QPalette::Window, paper);
    pal.setColor(QPalette::Disabled, QPalette::Base, field);
    pal.setColor(QPalette::Disabled, QPalette::Button, button);
    return pal;
}

void followSkin(QWidget *window, bool night)
{
    if (!window)
        return;
    QVariant day = window->property(kDayPalette);
    if (!day.isValid()) {
        if (!night)
            return; // never dark: it has its day palette
        // Saved only once, before the window is first darkened. A second call for night finds the
        // property and starts from the day palette again, not from the dark one.
        day = QVariant::fromValue(window->palette());
        window->setProperty(kDayPalette, day);
    }
    window->setPalette(night ? nightPalette(day.value<QPalette>()) : day.value<QPalette>());
}

qreal contrastRatio(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. Black and white give
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace Qel3
