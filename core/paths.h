#pragma once

#include <QString>

namespace Qel3 {

// The folder of the delivered files (help.txt, readme.txt, page.wav): beside the binary
// in the build tree, or the program's data folder under share/ when installed.
QString programFolder();

// A delivered file in programFolder().
QString programFile(const QString &name);

// The per-user folder where the program writes its own files (created on demand).
QString writableDataFolder();

} // namespace Qel3
