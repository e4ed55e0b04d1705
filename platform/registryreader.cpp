/*
 * Reads one value as text in a single open, query, close sequence. GetKeyValue only forwards to
 * ReadRegistryString, so callers of either cannot tell an empty value from a failure.
 */
#include "platform/registryreader.h"

#include "core/textcodec.h"

#include <QByteArray>
#include <QtEndian>

namespace Qel3 {

QString ReadRegistryString(Registry &registry, HKEY root, const QString &subKey,
                           const QString &valueName)
{
    HKEY key = 0;
    if (registry.RegOpenKeyEx(root, subKey, RegistryReaderRights, &key) != ERROR_SUCCESS)
        return QString();

    QByteArray buffer(RegistryReaderBufferSize, '\0');
    DWORD size = RegistryReaderBufferSize;
    DWORD type = REG_NONE;
    const LONG rc = registry.RegQueryValueEx(key, valueName, &type,
                                             reinterpret_cast<uchar *>(buffer.data()), &size);
    // Closed before the result is looked at, so a failed query leaves no open key behind.
    registry.RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return QString();

    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // The zero-filled buffer ends shorter text; only a value filling all 1024 bytes can lack a
        // zero.
        const qsizetype zero = buffer.indexOf('\0');
        return fromGb18030(QByteArrayView(buffer).first(zero < 0 ? buffer.size() : zero));
    }
    case REG_DWORD:
        return QString::number(qFromLittleEndian<quint32>(buffer.constData()));
    default:
        return QString();
    }
}

QString GetKeyValue(Registry &registry, HKEY KeyRoot, const QString &KeyName,
                    const QString &SubKeyRef)
{
    return ReadRegistryString(registry, KeyRoot, KeyName, SubKeyRef);
}

} // namespace Qel3
