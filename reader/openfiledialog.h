#pragma once

#include <QStringList>

QT_BEGIN_NAMESPACE
class QDateTime;
class QFileDialog;
class QWidget;
QT_END_NAMESPACE

// The reader's open-file dialog: Qt's own, so that it speaks the interface's language
// whatever the desktop's. Its columns and its sidebar are sized from the fonts in use once
// the rows are in, so every cell shows whole with any set of fonts; dates are written the
// Chinese way ("2026/12/16 16:43") whatever the system's locale.

namespace Qel3 {

QFileDialog *makeBookFileDialog(QWidget *parent, const QString &folder, const QStringList &filters);

// How the dialog writes a file's date.
QString fileDialogDate(const QDateTime &time);

} // namespace Qel3
