/*
 * Both functions only forward: the first leaves the caller owning the menu window, the second
 * gives the tray its popup and returns the tray's own result.
 */
#include "tray/readertray.h"

#include "tray/frmmenu.h"
#include "tray/traymodule.h"

namespace Qel3 {

std::unique_ptr<frmMenu> makeMainMenu(frmBook *reader, MainMenuHost &host, ShellLauncher &shell,
                                      const MessageBoxes &boxes)
{
    return std::make_unique<frmMenu>(reader, host, shell, boxes);
}

bool putUpTrayIcon(TrayModule &tray, QWidget *readerWindow, const frmMenu &menu, QString *error)
{
    return tray.AddTrayIcon(readerWindow, menu.mnuMain(), error);
}

} // namespace Qel3
