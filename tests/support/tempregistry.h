#pragma once

#include "platform/registry.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// A registry of its own (registry()) with both roots at files in a fresh temporary
// folder. The files do not exist until a test writes them (setContent) or the registry
// layer creates them. Hand registry() to what the test drives.
//
//   TempRegistry registry;
//   registry.setContent(Qel3::HKEY_CURRENT_USER,
//       "Windows Registry Editor Version 5.00\n\n"
//       "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\n"
//       "\"Start Page\"=\"http://example.com/\"\n");
//   registry.setWritable(HKEY_LOCAL_MACHINE, false); // that root refuses write rights
namespace Qel3::Test {

class TempRegistry
{
public:
    TempRegistry()
    {
        m_registry.setStorePath(HKEY_CURRENT_USER, path(HKEY_CURRENT_USER));
        m_registry.setStorePath(HKEY_LOCAL_MACHINE, path(HKEY_LOCAL_MACHINE));
    }
    TempRegistry(const TempRegistry &) = delete;
    TempRegistry &operator=(const TempRegistry &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    Registry &registry() { return m_registry; }
    QString folder() const { return m_dir.path(); }

    QString path(HKEY root) const
    {
        return m_dir.filePath(root == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE.reg")
                                                         : QStringLiteral("HKEY_CURRENT_USER.reg"));
    }

    // Writes the store file of root as given (bytes, no conversion).
    bool setContent(HKEY root, const QByteArray &bytes) const
    {
        QFile file(path(root));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(bytes) == bytes.size();
    }

    QByteArray content(HKEY root) const
    {
        QFile file(path(root));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Makes the stores look writable or not, whatever the file permissions say (tests
    // run as root, where permissions do not stop a write).
    void setWritable(bool writable)
    {
        m_allWritable = writable;
        m_writable.clear();
        installCheck();
    }
    void setWritable(HKEY root, bool writable)
    {
        m_writable.insert(path(root), writable);
        installCheck();
    }

private:
    void installCheck()
    {
        m_registry.setWritableCheck([this](const QString &storeFile) {
            return m_writable.value(storeFile, m_allWritable);
        });
    }

    QTemporaryDir m_dir;
    Registry m_registry;
    QHash<QString, bool> m_writable;
    bool m_allWritable = true;
};

} // namespace Qel3::Test
