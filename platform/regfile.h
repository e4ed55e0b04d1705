#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One registry root held as a text file in the registry editor's export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\Main]
//   "Start Page"="http://example.com/"
//   @="the key's default value"
//   "Count"=dword:0000000a
//   "Path"=hex(2):25,00,53,00,...      (REG_EXPAND_SZ, UTF-16LE as stored)
//   "List"=hex(7):...                  (REG_MULTI_SZ)
//   "Blob"=hex:01,02                   (REG_BINARY)
//   "Empty"=hex(0):                    (REG_NONE)
//
// The file is read as UTF-8, or as UTF-16LE / UTF-8 when it starts with the matching byte
// order mark (the registry editor itself writes UTF-16LE); it is always written as UTF-8
// without a byte order mark, with LF line ends. Lines starting with ';' are comments.
// Key and value names compare case-insensitively; a key exists when it has a section or
// when a section lies below it.

namespace Qel3 {

struct RegValue
{
    QString name; // "" is the key's default value (@)
    quint32 type = 0;
    QByteArray data; // as the registry holds it: strings are UTF-16LE with their zero
};

struct RegKey
{
    QString path; // below the root, components joined by '\', as first written
    QList<RegValue> values;
};

class RegistryFile
{
public:
    explicit RegistryFile(const QString &rootName = QString());

    // Parses the file's bytes. On false the content is left empty and error says why
    // (line number and cause).
    bool parse(const QByteArray &bytes, QString *error = nullptr);
    QByteArray serialize() const;

    // True when the parsed text held something that serialize() does not keep (comments).
    bool hadComments() const { return m_hadComments; }

    QString rootName() const { return m_rootName; }

    // Lookup by path below the root ("" is the root itself); case-insensitive.
    bool keyExists(const QString &path) const;
    const RegKey *key(const QString &path) const;
    // Creates the key (and gives it a section) if needed; returns true if it was new.
    bool createKey(const QString &path);

    const RegValue *value(const QString &path, const QString &name) const;
    // Sets or replaces a value; creates the key.
    void setValue(const QString &path, const RegValue &value);
    // Returns false when there was no such value.
    bool removeValue(const QString &path, const QString &name);

    const QList<RegKey> &keys() const { return m_keys; }

    // The canonical (case-folded) form of a key path or value name, for comparisons.
    static QString fold(const QString &name);

private:
    int indexOf(const QString &path) const;
    void setValueAt(int keyIndex, const RegValue &value);
    bool parseLine(const QString &line, int *currentKey, QString *error);

    QString m_rootName;
    QList<RegKey> m_keys;
    QHash<QString, int> m_index; // folded path -> position in m_keys
    bool m_hadComments = false;
};

// UTF-16LE bytes of text followed by one zero character: a REG_SZ as the registry holds it.
QByteArray regStringData(const QString &text);

} // namespace Qel3
