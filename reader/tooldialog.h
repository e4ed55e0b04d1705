#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QDialog;
QT_END_NAMESPACE

// The reader's small tool windows (跳转, 书签, 查找, the heading rule): a title and a close
// box, no maximise or minimise, of one fixed size, and put in the middle of the window they
// belong to (the book, or the table of contents) each time they come up, kept on the
// screen.

namespace Qel3 {

// Makes dialog such a tool window, width x height (0: the size its layout asks for). Call
// once its layout is set.
void makeToolDialog(QDialog *dialog, int width = 0, int height = 0);

} // namespace Qel3
