#include "browser/frmie.h"

// The window's commands that come later: the site menu, the page commands of the menus,
// taking the page into the reader, clearing the history. Their menu items exist already
// (see frmie_menus.cpp) and are found with menuAction(name).

namespace Qel3 {

// Fills the online novel site menu; run once by the load sequence.
void frmIE::BuildSiteMenu()
{
}

// Connects the page commands to their menu items; run once by the constructor.
void frmIE::connectPageCommands()
{
}

// The wide button "使用阅读器阅读本页".
void frmIE::imgOpen_Click()
{
    emit imgOpenClicked();
}

} // namespace Qel3
