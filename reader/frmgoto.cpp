/*
 * Asks for a place in the book and turns the text into a page number as it is typed. showPlace()
 * runs on every change of the text: it calls page(), switches the 跳转 button accordingly and names
 * the page and chapter. The dialog does not jump itself; page() gives the target to whoever opened
 * it.
 */
#include "reader/frmgoto.h"

#include "core/pageplace.h"
#include "reader/frmbook.h"
#include "reader/tooldialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Qel3 {

// pageCount and currentSpread serve just the percentage in the prompt; typed places are measured
// against textPages. The chapters are copied, so the dialog does not follow a later change of the
// page layout.
frmGoTo::frmGoTo(qint32 pageCount, qint32 textPages, const QList<ChapterHeading> &chapters,
                 qint32 currentSpread, QWidget *parent)
    : QDialog(parent)
    , m_textPages(textPages)
    , m_chapters(chapters)
{
    setObjectName(QStringLiteral("frmGoTo"));
    setWindowTitle(caption());
    setWindowIcon(parent ? parent->windowIcon() : QApplication::windowIcon());
    QFont font = frmBook::pageFont();
    font.setPixelSize(14);
    setFont(font);

    // The bare percent signs survive arg(), which replaces a % only when a number follows it.
    m_prompt = new QLabel(QStringLiteral("页码或位置（如 120 或 50%），共 %1 页，现在在 %2%：")
                              .arg(textPages)
                              .arg(percentOfSpread(currentSpread, pageCount)),
                          this);
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    // One line: a wrap would break "50%" or a number in two.
    m_prompt->setWordWrap(false);
    m_place = new QLineEdit(this);
    m_place->setObjectName(QStringLiteral("txtPlace"));
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblPlace"));
    // The line is empty at first, so a minimum width reserves room for the page and chapter it
    // will show.
    m_info->setMinimumWidth(320);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("跳转"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("cmdGo"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_place, &QLineEdit::textChanged, this, &frmGoTo::showPlace);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_place);
    layout->addWidget(m_info);
    layout->addWidget(buttons);
    makeToolDialog(this);
    // The empty box has sent no textChanged yet, so the button and the line get their first state
    // here.
    showPlace();
}

std::optional<qint32> frmGoTo::page() const
{
    // Pages 1 to m_textPages, as if the book had no blank page after its last.
    return pageOfPlace(m_place->text(), m_textPages + 1);
}

void frmGoTo::showPlace()
{
    const std::optional<qint32> target = page();
    m_ok->setEnabled(target.has_value());
    if (!target) {
        // An empty box is not treated as a mistake: the line stays blank, and the message appears
        // once something other than spaces is typed.
        m_info->setText(m_place->text().trimmed().isEmpty() ? QString()
                                                            : QStringLiteral("没有这一页"));
        return;
    }
    // The last heading on the pages the jump shows.
    const qsizetype chapter = Chapters::lastUpTo(m_chapters, Chapters::spreadOf(*target) + 1);
    // A negative index means no heading comes that early, so it is tested before at(). The search
    // takes in the facing page, so the chapter named may begin beside the target page. The title
    // goes in by the last arg(), so a "%1" inside it stays as it is.
    m_info->setText(
        chapter < 0
            ? QStringLiteral("第 %1 页").arg(*target)
            : QStringLiteral("第 %1 页：%2").arg(*target).arg(m_chapters.at(chapter).title));
}

} // namespace Qel3
