/*
 * Merges the rules built into the program with the user's own and compiles those that fit a book
 * into one cleaner. The user's side is JSON on disk: loading decodes it into m_user and
 * m_shippedOff, and the setters change these members first and then write the whole file from
 * them. ruleOf and entryOf convert one rule each way; the built-in list and rule files all pass
 * through ruleOf, so they are checked alike.
 */
#include "core/cleanrules.h"

#include "core/paths.h"
#include "core/safewrite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace Qel3 {

namespace {

const char kShippedJson[] =
#include "core/cleanrules-shipped.inc"
    ;

QString scopeName(CleanScope scope)
{
    switch (scope) {
    case CleanScope::Book:
        return QStringLiteral("book");
    case CleanScope::Site:
        return QStringLiteral("site");
    case CleanScope::AllBooks:
        break;
    }
    return QStringLiteral("all");
}

// A missing scope arrives as an empty string and means all books. An unknown word gives nullopt,
// so that ruleOf drops the rule instead of widening it to every book.
std::optional<CleanScope> scopeOf(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("all"))
        return CleanScope::AllBooks;
    if (name == QLatin1String("book"))
        return CleanScope::Book;
    if (name == QLatin1String("site"))
        return CleanScope::Site;
    return std::nullopt;
}

// One rule of a JSON list; nullopt when it makes no sense.
std::optional<CleanRule> ruleOf(const QJsonObject &entry)
{
    CleanRule rule;
    const QJsonValue find = entry.value(QLatin1String("find"));
    // The pattern is the one text that must be there. The other keys fall back to defaults: empty
    // id, name and replacement, plain text rather than regex, enabled.
    if (!find.isString() || find.toString().isEmpty())
        return std::nullopt;
    rule.pattern = find.toString();
    rule.id = entry.value(QLatin1String("id")).toString();
    rule.name = entry.value(QLatin1String("name")).toString();
    rule.replacement = entry.value(QLatin1String("replace")).toString();
    rule.regex = entry.value(QLatin1String("regex")).toBool(false);
    rule.enabled = entry.value(QLatin1String("enabled")).toBool(true);
    const auto scope = scopeOf(entry.value(QLatin1String("scope")).toString());
    if (!scope)
        return std::nullopt;
    rule.scope = *scope;
    if (rule.scope == CleanScope::Book)
        rule.scopeValue = entry.value(QLatin1String("book")).toString();
    else if (rule.scope == CleanScope::Site)
        rule.scopeValue = entry.value(QLatin1String("site")).toString();
    // A book or site rule without its value names nothing it could apply to.
    if (rule.scope != CleanScope::AllBooks && rule.scopeValue.isEmpty())
        return std::nullopt;
    return rule;
}

QJsonObject entryOf(const CleanRule &rule)
{
    QJsonObject entry{{QLatin1String("id"), rule.id},
                      {QLatin1String("find"), rule.pattern},
                      {QLatin1String("replace"), rule.replacement},
                      {QLatin1String("regex"), rule.regex},
                      {QLatin1String("scope"), scopeName(rule.scope)},
                      {QLatin1String("enabled"), rule.enabled}};
    // Left out when empty; ruleOf reads a missing name as empty, so the rule comes back the same.
    if (!rule.name.isEmpty())
        entry.insert(QLatin1String("name"), rule.name);
    if (rule.scope == CleanScope::Book)
        entry.insert(QLatin1String("book"), rule.scopeValue);
    else if (rule.scope == CleanScope::Site)
        entry.insert(QLatin1String("site"), rule.scopeValue);
    return entry;
}

// The file's bytes; nullopt when there is none, empty and *unreadable when it cannot be read.
std::optional<QByteArray> readSmallFile(const QString &path, bool *unreadable)
{
    *unreadable = false;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    // The size is looked at before any byte is read, so an oversized file is not loaded. Exactly 4
    // MiB (4194304 bytes) still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > CleanRuleStore::kMaxFileBytes) {
        *unreadable = true;
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

CleanRuleStore::CleanRuleStore(QString filePath) : m_filePath(std::move(filePath))
{
    reload();
}

QString CleanRuleStore::defaultFilePath()
{
    return writableDataFolder() + QLatin1String("/cleanrules.json");
}

QList<CleanRule> CleanRuleStore::shippedRules()
{
    // Parsed once, on the first call; later calls share the list. Entries that ruleOf refuses are
    // left out without a message.
    static const QList<CleanRule> shipped = [] {
        QList<CleanRule> rules;
        const QJsonArray list = QJsonDocument::fromJson(QByteArray(kShippedJson))
                                    .object()
                                    .value(QLatin1String("rules"))
                                    .toArray();
        for (const QJsonValue &value : list) {
            if (auto rule = ruleOf(value.toObject())) {
                rule->shipped = true;
                rules.append(*rule);
            }
        }
        return rules;
    }();
    return shipped;
}

QList<CleanRule> CleanRuleStore::rules() const
{
    QList<CleanRule> all = shippedRules();
    // Changing the copy detaches it from the shared static list. The flag comes from m_shippedOff
    // alone, whatever the entry itself said.
    for (CleanRule &rule : all)
        rule.enabled = !m_shippedOff.contains(rule.id);
    all.append(m_user);
    return all;
}

std::shared_ptr<const TextCleaner> CleanRuleStore::cleanerFor(const QString &path,
                                                              const QString &sourceHost) const
{
    QList<CleanRule> chosen;
    for (const CleanRule &rule : rules()) {
        if (rule.enabled && ruleAppliesTo(rule, path, sourceHost))
            chosen.append(rule);
    }
    auto cleaner = std::make_shared<const TextCleaner>(chosen);
    if (cleaner->isEmpty())
        return nullptr;
    return cleaner;
}

QByteArray CleanRuleStore::encode(const QList<CleanRule> &user, const QSet<QString> &shippedOff)
{
    QJsonArray rules;
    for (const CleanRule &rule : user)
        rules.append(entryOf(rule));
    // A QSet has no fixed order; sorted, the same choices give the same bytes.
    QStringList off(shippedOff.begin(), shippedOff.end());
    off.sort();
    QJsonObject root{{QLatin1String("version"), 1},
                     {QLatin1String("shippedOff"), QJsonArray::fromStringList(off)},
                     {QLatin1String("rules"), rules}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Adds to *shippedOff without clearing it, so the caller passes an empty set. Text that is no JSON
// object yields no rules at all, while one bad entry costs just that entry and sets the flag.
QList<CleanRule> CleanRuleStore::decode(const QByteArray &text, QSet<QString> *shippedOff,
                                        bool *damaged)
{
    QList<CleanRule> rules;
    bool bad = false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (damaged)
            *damaged = true;
        return rules;
    }
    const QJsonObject root = document.object();
    if (shippedOff) {
        for (const QJsonValue &id : root.value(QLatin1String("shippedOff")).toArray()) {
            if (id.isString())
                shippedOff->insert(id.toString());
            else
                bad = true;
        }
    }
    QSet<QString> ids;
    // Example: the ids "", "u1" and "x" become "u1", "u2" and "u3": the first takes the free
    // number, the second now finds "u1" taken, and the third lacks the "u".
    int next = 1;
    for (const QJsonValue &value : root.value(QLatin1String("rules")).toArray()) {
        auto rule = value.isObject() ? ruleOf(value.toObject()) : std::nullopt;
        if (!rule) {
            bad = true;
            continue;
        }
        // Ids are the user's own: "u…", unique.
        while (rule->id.isEmpty() || !rule->id.startsWith(QLatin1Char('u'))
               || ids.contains(rule->id))
            rule->id = QStringLiteral("u%1").arg(next++);
        ids.insert(rule->id);
        rules.append(*rule);
    }
    if (damaged)
        *damaged = bad;
    return rules;
}

void CleanRuleStore::reload()
{
    m_user.clear();
    m_shippedOff.clear();
    m_damaged = false;
    bool unreadable = false;
    const std::optional<QByteArray> text = readSmallFile(m_filePath, &unreadable);
    // No file is the normal state before the first change: no rules, nothing off, not damaged.
    if (!text)
        return;
    bool damaged = unreadable;
    if (!unreadable)
        m_user = decode(*text, &m_shippedOff, &damaged);
    if (!damaged)
        return;
    m_damaged = true;
    // The copy must be made before write, which replaces the file with what decode could keep, or
    // with an empty list when the file was unreadable.
    keepDamagedAside(m_filePath);
    write(nullptr);
}

bool CleanRuleStore::write(QString *error)
{
    return replaceFile(m_filePath, encode(m_user, m_shippedOff), error);
}

bool CleanRuleStore::setUserRules(QList<CleanRule> rules, QString *error)
{
    // All ids are gathered first so that a new one cannot collide with a rule further down: with
    // "" followed by "u1", the first rule skips "u1" and gets "u2".
    QSet<QString> ids;
    for (const CleanRule &rule : rules)
        ids.insert(rule.id);
    int next = 1;
    for (CleanRule &rule : rules) {
        rule.shipped = false;
        if (rule.id.isEmpty() || !rule.id.startsWith(QLatin1Char('u'))) {
            while (ids.contains(QStringLiteral("u%1").arg(next)))
                ++next;
            rule.id = QStringLiteral("u%1").arg(next);
            ids.insert(rule.id);
        }
    }
    m_user = std::move(rules);
    return write(error);
}

// Takes a combined list such as rules() returns and splits it. Of a shipped rule just its being
// off is kept; other changes to it are dropped. m_shippedOff has to be filled before setUserRules,
// which writes both parts.
bool CleanRuleStore::setRules(const QList<CleanRule> &rules, QString *error)
{
    QList<CleanRule> user;
    m_shippedOff.clear();
    for (const CleanRule &rule : rules) {
        if (rule.shipped) {
            if (!rule.enabled)
                m_shippedOff.insert(rule.id);
        } else {
            user.append(rule);
        }
    }
    return setUserRules(user, error);
}

bool CleanRuleStore::setShippedEnabled(const QString &id, bool enabled, QString *error)
{
    if (enabled)
        m_shippedOff.remove(id);
    else
        m_shippedOff.insert(id);
    return write(error);
}

// Stricter than reload: one bad entry refuses the whole file, and the file itself is left as it
// is. A missing file and an unreadable one give the same message.
std::optional<QList<CleanRule>> readRuleFile(const QString &path, QString *error)
{
    bool unreadable = false;
    const std::optional<QByteArray> text = readSmallFile(path, &unreadable);
    if (!text || unreadable) {
        if (error)
            *error = QStringLiteral("无法读取规则文件：%1").arg(path);
        return std::nullopt;
    }
    bool damaged = false;
    QSet<QString> off;
    QList<CleanRule> user = CleanRuleStore::decode(*text, &off, &damaged);
    if (damaged) {
        if (error)
            *error = QStringLiteral("规则文件有误：%1").arg(path);
        return std::nullopt;
    }
    QList<CleanRule> all = CleanRuleStore::shippedRules();
    for (CleanRule &rule : all)
        rule.enabled = !off.contains(rule.id);
    all.append(user);
    return all;
}

} // namespace Qel3
