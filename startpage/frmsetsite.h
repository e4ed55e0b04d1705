#pragma once

#include "platform/registry.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QFrame;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

// The start-page offer shown once at exit: asks the user to make the publisher's web
// directory the start page of the system browser. When the current user's start page is
// already one of the publisher's two pages, the dialog closes before it is drawn.

namespace Qel3 {

// Where the browser keeps its start page, and the value's name.
inline constexpr auto StartPageKeyRead = "SOFTWARE\\Microsoft\\Internet Explorer\\Main";
inline constexpr auto StartPageKeyWrite = "Software\\Microsoft\\Internet Explorer\\Main";
inline constexpr auto StartPageValueName = "Start Page";

class frmSetSite : public QDialog
{
    Q_OBJECT

public:
    // The offer reads and writes the start page in registry.
    explicit frmSetSite(Registry &registry, QWidget *parent = nullptr);
    ~frmSetSite() override;

    // The start-page check: true when the dialog is to be shown, false when the current
    // user's start page already is one of the publisher's pages (the dialog is then
    // closed with the action of cmdNo and nothing is written).
    bool Form_Load();

    // Runs the check and, when it asks for the dialog, shows it centred and modal and
    // returns when it is gone. Returns the dialog's result (Accepted after Yes).
    int showModal();

    // Writes the publisher's page as the start page, for the current user and then for
    // the machine (each write may fail on its own; failures are ignored), and closes.
    void cmdYes_Click();
    // Closes without writing anything.
    void cmdNo_Click();

    // The registry reader the check uses.
    QString GetKeyValue(HKEY KeyRoot, const QString &KeyName, const QString &SubKeyRef) const;

    // Whether a start page read from the registry is one the publisher offers: spaces
    // around it are ignored, letter case is not.
    static bool isPublisherStartPage(const QString &startPage);

    QPushButton *yesButton() const { return m_cmdYes; }
    QPushButton *noButton() const { return m_cmdNo; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitMessage();
    void centreOnScreen();

    Registry &m_registry;
    QFrame *m_frame;
    QLabel *m_picture;
    QLabel *m_lblMessage;
    QLabel *m_lblQuestion;
    QPushButton *m_cmdNo;
    QPushButton *m_cmdYes;
};

// The reader window's unload: shows the offer modally, without owner, and waits for it.
void ShowStartPageOffer(Registry &registry);

} // namespace Qel3
