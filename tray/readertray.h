#pragma once

#include "platform/messagebox.h"

#include <QString>

#include <memory>

class QWidget;

namespace Qel3 {

class MainMenuHost;
class ShellLauncher;
class TrayModule;
class frmBook;
class frmMenu;

// The reader's tray as the program wires it; the application and the tray tests both
// build it with these two.

// The main menu over the reader window: made once, before the icon, and kept, hidden, to
// the end.
std::unique_ptr<frmMenu> makeMainMenu(frmBook *reader, MainMenuHost &host, ShellLauncher &shell,
                                      const MessageBoxes &boxes);

// The notification-area icon put up beside the reader window, with the main menu as its
// menu.
bool putUpTrayIcon(TrayModule &tray, QWidget *readerWindow, const frmMenu &menu, QString *error);

} // namespace Qel3
