#pragma once

#include "core/textcleaner.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// The 净化 rules: the list the program ships and the user's own, in one file of the user's
// data folder (cleanrules.json, see README "净化"). The shipped list is the program's and
// is never written to the file; what the user changes of it is only which of its rules are
// off (by id), so a new shipped list reaches every user and never touches their rules.

namespace Qel3 {

class CleanRuleStore
{
public:
    // Anything larger is not a file this program wrote.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // Reads the file at filePath. A file that cannot be read is kept beside it as
    // filePath + ".damaged" (earlier copies stay: ".damaged-2", ...) and written afresh.
    explicit CleanRuleStore(QString filePath = defaultFilePath());

    static QString defaultFilePath();
    // The rules the program ships, all on.
    static QList<CleanRule> shippedRules();

    // Every rule in the order they are applied: the shipped ones (off as the user chose),
    // then the user's.
    QList<CleanRule> rules() const;
    QList<CleanRule> userRules() const { return m_user; }
    // The enabled rules that apply to a book (scope), compiled; null when there are none.
    std::shared_ptr<const TextCleaner> cleanerFor(const QString &path,
                                                  const QString &sourceHost) const;

    // Replaces the user's rules (a rule without an id gets one) and which shipped rules
    // are off, and writes the file; false (and why, in Chinese) when it could not be
    // written: the rules in memory are the new ones anyway.
    bool setRules(const QList<CleanRule> &rules, QString *error = nullptr);
    bool setUserRules(QList<CleanRule> rules, QString *error = nullptr);
    bool setShippedEnabled(const QString &id, bool enabled, QString *error = nullptr);
    bool isShippedEnabled(const QString &id) const { return !m_shippedOff.contains(id); }

    // Reads the file again (another program changed it).
    void reload();
    // Whether the file was damaged when it was last read (and was put aside).
    bool wasDamaged() const { return m_damaged; }
    QString filePath() const { return m_filePath; }

    // The file's text and back. decode sets *damaged when anything had to be left out.
    static QByteArray encode(const QList<CleanRule> &user, const QSet<QString> &shippedOff);
    static QList<CleanRule> decode(const QByteArray &text, QSet<QString> *shippedOff,
                                   bool *damaged);

private:
    bool write(QString *error);

    QString m_filePath;
    QList<CleanRule> m_user;
    QSet<QString> m_shippedOff;
    bool m_damaged = false;
};

// A book's rules file given on the command line (qel3-paginate --rules): the user's rules of
// that file after the shipped ones; nullopt and why when it cannot be read.
std::optional<QList<CleanRule>> readRuleFile(const QString &path, QString *error);

} // namespace Qel3
