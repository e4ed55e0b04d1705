#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Message boxes go through one object, the application's, handed to the windows that show
// them; a test hands in one that answers or records them.

namespace Qel3 {

struct MessageBoxRequest
{
    QWidget *parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The button Enter presses; NoButton: Qt's choice.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers a box instead of showing it; returns the button "pressed".
using MessageBoxHandler = std::function<QMessageBox::StandardButton(const MessageBoxRequest &)>;

class MessageBoxes
{
public:
    // Real boxes, modal, their buttons in Chinese.
    MessageBoxes() = default;
    // Every box goes to handler instead of the screen (tests); an empty handler shows
    // real boxes.
    explicit MessageBoxes(MessageBoxHandler handler) : m_handler(std::move(handler)) {}

    MessageBoxes(const MessageBoxes &) = delete;
    MessageBoxes &operator=(const MessageBoxes &) = delete;

    // Shows a modal box with one OK button.
    QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                     const QString &text) const;
    // Shows a modal box with the given buttons and returns the button pressed.
    QMessageBox::StandardButton
    ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) const;

    // Shows a box with one OK button that does not block its parent: a notice the user
    // reads when it suits. A test's handler gets it as any other box.
    void notify(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                const QString &text) const;

private:
    const MessageBoxHandler m_handler;
};

} // namespace Qel3
