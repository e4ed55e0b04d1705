#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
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
// without a byte order mark, with LF line ends. CR LF, CR and LF all end lines when read.
// Lines starting with ';' are comments. A line that cannot be read (a string with a lone
// backslash, text that is not UTF-8, a key outside the root...) is skipped, and kept as
// it stood, below the key it stood under, whenever the file is written again.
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

    // Parses the file's bytes, reading every line that can be read. False only when the
    // file cannot be read at all (UTF-16 that is not, or no header and no line that reads):
    // the content is then left empty. error says why, with the line number; on true, why
    // the first skipped line was skipped, if any.
    bool parse(const QByteArray &bytes, QString *error = nullptr);
    // How many lines parse() skipped (and serialize() keeps).
    int skippedLines() const { return m_keptLineCount; }
    QByteArray serialize() const;

    // True when the parsed text held something that serialize() does not keep: comments,
    // or a key or value given more than once (the last one given wins, as the registry
    // editor's import does).
    bool hadComments() const { return m_hadComments; }
    bool hadDuplicates() const { return m_hadDuplicates; }
    // Forgets the two above: the store now stands as serialize() writes it.
    void clearParseFindings() { m_hadComments = m_hadDuplicates = false; }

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
    int valueIndexOf(int keyIndex, const QString &name) const;
    // Returns false when the key already held a value of that name (now replaced).
    bool setValueAt(int keyIndex, const RegValue &value);
    // The position of the key, added when new; *existed tells whether it was there.
    int keyIndex(const QString &path, const QString &foldedPath, bool *existed);
    bool parseLine(QStringView line, int *currentKey, QString *error);
    void clear();

    QString m_rootName;
    QString m_foldedRootName;
    QList<RegKey> m_keys;
    QHash<QString, int> m_index; // folded path -> position in m_keys
    struct ValueKey
    {
        int key;      // position in m_keys
        QString name; // folded
        friend bool operator==(const ValueKey &a, const ValueKey &b)
        {
            return a.key == b.key && a.name == b.name;
        }
        friend size_t qHash(const ValueKey &k, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, k.key, k.name);
        }
    };
    QHash<ValueKey, int> m_values; // value -> position in its key's values
    QSet<QString> m_ancestors;     // folded paths that lie above some key
    // The lines that could not be read, as they stood (UTF-8, or their own bytes), by the
    // position of the key they stood under (-1: before the first key).
    QHash<int, QList<QByteArray>> m_keptLines;
    int m_keptLineCount = 0;
    bool m_hadComments = false;
    bool m_hadDuplicates = false;
};

// UTF-16LE bytes of text followed by one zero character: a REG_SZ as the registry holds it.
QByteArray regStringData(const QString &text);

} // namespace Qel3
