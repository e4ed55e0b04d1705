#include "core/bookfetchfiles.h"

#include <QCryptographicHash>

// Alone in its file, so that a test can link a key of its own in its place and see that
// every reader and writer of the records goes through this one.

namespace Qel3 {

QString bookSourceKey(const QString &absolutePath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(absolutePath.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

} // namespace Qel3
