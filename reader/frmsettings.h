#pragma once

#include <QDialog>
#include <QKeySequence>

#include <functional>

QT_BEGIN_NAMESPACE
class QKeySequenceEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
QT_END_NAMESPACE

// "设置": the boss key, and the auto page-turn's pace.

namespace Qel3 {

class frmSettings : public QDialog
{
    Q_OBJECT

public:
    // Tries a boss key for the whole desktop; false with why.
    using KeyTaker = std::function<bool(const QKeySequence &key, QString *error)>;

    // problem: why the boss key does not work here now, or empty.
    frmSettings(const QKeySequence &bossKey, const QString &problem, KeyTaker takeKey,
                QWidget *parent = nullptr);

    QKeySequence bossKey() const;
    void setPace(bool byCharacters, int seconds, int charsPerMinute);
    bool byCharacters() const;
    int seconds() const;
    int charactersPerMinute() const;

    QKeySequenceEdit *bossKeyEdit() const { return m_key; }
    QLabel *problemLabel() const { return m_problem; }

    static QString caption() { return QStringLiteral("设置"); }

public slots:
    // Takes the boss key first: a key the desktop refuses keeps the dialog open, saying why.
    void accept() override;

private:
    KeyTaker m_takeKey;
    QKeySequence m_original;
    QKeySequenceEdit *m_key;
    QLabel *m_problem;
    QRadioButton *m_bySeconds;
    QRadioButton *m_byChars;
    QSpinBox *m_seconds;
    QSpinBox *m_chars;
};

} // namespace Qel3
