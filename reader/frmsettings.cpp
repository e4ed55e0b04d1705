/*
 * Builds the settings dialog from two groups, the boss key and the pace of the page-turn, and
 * hands back what was entered through getters that read the widgets as they stand. Nothing is
 * stored here: setPace() fills the pace and the getters give it back. A changed boss key is tried
 * while the dialog is still open, through the KeyTaker called from accept(), so a refused key can
 * be corrected before the dialog closes.
 */
#include "reader/frmsettings.h"

#include "reader/autoturn.h"
#include "reader/readersettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Qel3 {

frmSettings::frmSettings(const QKeySequence &bossKey, const QString &problem, KeyTaker takeKey,
                         QWidget *parent)
    : QDialog(parent)
    , m_takeKey(std::move(takeKey))
    , m_original(bossKey)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(caption());

    auto *bossBox = new QGroupBox(QStringLiteral("老板键（在任何窗口里按下都隐藏或显示阅读器）"),
                                  this);
    m_key = new QKeySequenceEdit(bossKey, bossBox);
    m_key->setObjectName(QStringLiteral("txtBossKey"));
    auto *defaultKey = new QPushButton(QStringLiteral("恢复默认"), bossBox);
    connect(defaultKey, &QPushButton::clicked, this, [this] {
        // Changes the box alone; the default is tried on accept(), as a typed key is. The portable
        // form reads the same whatever the interface's language.
        m_key->setKeySequence(
            QKeySequence::fromString(ReaderSettings::defaultBossKey(), QKeySequence::PortableText));
    });
    m_problem = new QLabel(problem, bossBox);
    m_problem->setObjectName(QStringLiteral("lblBossKeyProblem"));
    m_problem->setWordWrap(true);
    // Hidden while empty, so it takes no room in the layout; accept() shows it when a key is
    // refused.
    m_problem->setVisible(!problem.isEmpty());
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(m_key, 1);
    keyRow->addWidget(defaultKey);
    auto *bossLayout = new QVBoxLayout(bossBox);
    bossLayout->addLayout(keyRow);
    bossLayout->addWidget(m_problem);

    auto *turnBox = new QGroupBox(QStringLiteral("自动翻页"), this);
    m_bySeconds = new QRadioButton(QStringLiteral("每页秒数"), turnBox);
    m_byChars = new QRadioButton(QStringLiteral("阅读速度（每分钟字数）"), turnBox);
    m_seconds = new QSpinBox(turnBox);
    m_seconds->setRange(AutoTurner::kMinSeconds, AutoTurner::kMaxSeconds);
    m_seconds->setSuffix(QStringLiteral(" 秒"));
    m_chars = new QSpinBox(turnBox);
    m_chars->setRange(AutoTurner::kMinCharsPerMinute, AutoTurner::kMaxCharsPerMinute);
    m_chars->setSingleStep(20);
    m_chars->setSuffix(QStringLiteral(" 字"));
    auto *turnLayout = new QFormLayout(turnBox);
    turnLayout->addRow(m_bySeconds, m_seconds);
    turnLayout->addRow(m_byChars, m_chars);
    turnLayout->addRow(new QLabel(QStringLiteral("翻页时按 + 加快、- 放慢，空格暂停。"), turnBox));
    // One radio button is on even if setPace() is not called again. The ranges must be set before
    // this, as a spin box clamps a value to the range it has at that moment.
    setPace(false, AutoTurner::kDefaultSeconds, AutoTurner::kDefaultCharsPerMinute);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &frmSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmSettings::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bossBox);
    layout->addWidget(turnBox);
    layout->addWidget(buttons);
}

QKeySequence frmSettings::bossKey() const
{
    // One key with its modifiers: the first of what was typed.
    const QKeySequence typed = m_key->keySequence();
    // With "Ctrl+K, Ctrl+B" typed, Ctrl+K is returned. A cleared box gives the empty sequence,
    // which accept() treats as a change if there was a key before.
    return typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]);
}

void frmSettings::setPace(bool byCharacters, int seconds, int charsPerMinute)
{
    // Both buttons have turnBox as parent, so Qt keeps them exclusive: the call that passes true
    // also turns the other button off.
    m_byChars->setChecked(byCharacters);
    m_bySeconds->setChecked(!byCharacters);
    m_seconds->setValue(seconds);
    m_chars->setValue(charsPerMinute);
}

bool frmSettings::byCharacters() const
{
    return m_byChars->isChecked();
}

int frmSettings::seconds() const
{
    return m_seconds->value();
}

int frmSettings::charactersPerMinute() const
{
    return m_chars->value();
}

// Without a KeyTaker a changed key is accepted untried. On refusal the typed key stays in its box.
void frmSettings::accept()
{
    QString error;
    // The key as it was needs nothing of the desktop (which may have no global keys at
    // all): the pace is saved all the same.
    if (bossKey() != m_original && m_takeKey && !m_takeKey(bossKey(), &error)) {
        m_problem->setText(error);
        m_problem->setVisible(true);
        return;
    }
    QDialog::accept();
}

} // namespace Qel3
