#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Message boxes go through one function, so tests can answer or suppress them.

namespace Qel3 {

struct MessageBoxRequest
{
    QWidget *parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Answers a box instead of showing it; returns the button "pressed".
using MessageBoxHandler = std::function<QMessageBox::StandardButton(const MessageBoxRequest &)>;

// Shows a modal box with one OK button (or hands it to the installed handler).
QMessageBox::StandardButton showMessageBox(QWidget *parent, QMessageBox::Icon icon,
                                           const QString &title, const QString &text);

// Shows a modal box with the given buttons (or hands it to the installed handler) and
// returns the button pressed.
QMessageBox::StandardButton askMessageBox(QWidget *parent, QMessageBox::Icon icon,
                                          const QString &title, const QString &text,
                                          QMessageBox::StandardButtons buttons);

// Installs a handler for every following box; an empty handler restores real boxes.
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace Qel3
