#include "reader/textcodec.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

// Placeholder implementation; the iconv-based codec replaces it.

namespace Qel3 {

QByteArray toGb18030(QStringView text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString fromGb18030(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

bool writeTextFile(const QString &path, QStringView text, QString *error)
{
    QSaveFile file(path);
    QByteArray data = toGb18030(text);
    data.append("\r\n");
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1（%2）").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Qel3
