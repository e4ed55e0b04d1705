/*
 * Lets the user set how the book on show is written out, then writes it, or its bookmarks, to a
 * chosen file. setBook() must come first: it stores the book and sets the controls' ranges and
 * defaults from it, while later changes to the controls go through updateControls(). Both exports
 * ask m_choose for the target, starting from suggestedPath(), where an empty answer means
 * cancelled, and report the outcome through m_boxes. The book is written on a worker thread from
 * the snapshot options() takes of the controls; the bookmarks are written directly on the window's
 * thread.
 */
#include "reader/frmexport.h"

#include "platform/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <thread>

namespace Qel3 {

namespace {

// The chooser used unless setSaveChooser() puts another in its place. Cancelling gives an empty
// string, which both exports take as "do nothing".
QString chooseWithSaveDialog(QWidget *parent, const QString &suggested, const QString &filter)
{
    QFileDialog dialog(parent, QStringLiteral("导出到"), suggested, filter);
    // Set ahead of the labels and the accept mode: Qt wants this option in place before other
    // properties are changed, and its own dialog is the one that shows the labels given below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("保存类型："));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("保存在："));
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

// boxes is kept by reference, so it must outlive the dialog. The controls are built here without a
// book; chapter ranges, 净化 and the bookmarks button get their state in setBook().
frmExport::frmExport(QWidget *parent, const MessageBoxes &boxes)
    : QDialog(parent)
    , m_boxes(boxes)
    , m_choose(&chooseWithSaveDialog)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("导出"));

    m_cboFormat = new QComboBox(this);
    m_cboFormat->setObjectName(QStringLiteral("cboFormat"));
    // The order of these two items matters: updateControls(), options() and exportBookmarksNow()
    // take index 1 to mean TXT.
    m_cboFormat->addItem(QStringLiteral("EPUB 电子书（带目录）"));
    m_cboFormat->addItem(QStringLiteral("TXT 文本文件"));

    m_cboEncoding = new QComboBox(this);
    m_cboEncoding->setObjectName(QStringLiteral("cboEncoding"));
    // The encoding travels as item data, so options() does not depend on the order of these items;
    // the first is merely the one chosen at the start.
    m_cboEncoding->addItem(QStringLiteral("GB18030（简体，旧设备通用）"),
                           int(TextEncoding::Gb18030));
    m_cboEncoding->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
    m_cboEncoding->addItem(QStringLiteral("Big5（繁体）"), int(TextEncoding::Big5));

    m_optWhole = new QRadioButton(QStringLiteral("全书"), this);
    m_optWhole->setObjectName(QStringLiteral("optWhole"));
    m_optWhole->setChecked(true);
    m_optRange = new QRadioButton(QStringLiteral("章节"), this);
    m_optRange->setObjectName(QStringLiteral("optRange"));
    m_spnFrom = new QSpinBox(this);
    m_spnFrom->setObjectName(QStringLiteral("spnFrom"));
    m_spnTo = new QSpinBox(this);
    m_spnTo->setObjectName(QStringLiteral("spnTo"));
    m_lblRange = new QLabel(this);
    m_lblRange->setObjectName(QStringLiteral("lblRange"));
    auto *range = new QHBoxLayout;
    range->addWidget(m_optWhole);
    range->addWidget(m_optRange);
    range->addWidget(m_spnFrom);
    range->addWidget(new QLabel(QStringLiteral("至"), this));
    range->addWidget(m_spnTo);
    range->addWidget(m_lblRange);
    range->addStretch();

    m_chkClean = new QCheckBox(QStringLiteral("按净化规则整理文字"), this);
    m_chkClean->setObjectName(QStringLiteral("chkClean"));

    m_cboView = new QComboBox(this);
    m_cboView->setObjectName(QStringLiteral("cboView"));
    // The view is kept as item data, which setBook() searches to select the book's own view and
    // options() reads back.
    for (const ScriptView view :
         {ScriptView::Original, ScriptView::ToSimplified, ScriptView::ToTraditional})
        m_cboView->addItem(scriptViewCaption(view), int(view));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("格式："), m_cboFormat);
    form->addRow(QStringLiteral("编码："), m_cboEncoding);
    form->addRow(QStringLiteral("范围："), range);
    form->addRow(QStringLiteral("简繁："), m_cboView);
    form->addRow(QString(), m_chkClean);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *exportButton = buttons->addButton(QStringLiteral("导出…"),
                                                   QDialogButtonBox::AcceptRole);
    exportButton->setObjectName(QStringLiteral("cmdExport"));
    exportButton->setDefault(true);
    m_cmdBookmarks = buttons->addButton(QStringLiteral("导出书签…"), QDialogButtonBox::ActionRole);
    m_cmdBookmarks->setObjectName(QStringLiteral("cmdBookmarks"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // The dialog closes after a written book. A cancelled chooser or a failed export leaves it
    // open with its settings, so the user can try again.
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (exportBookNow())
            accept();
    });
    connect(m_cmdBookmarks, &QPushButton::clicked, this, &frmExport::exportBookmarksNow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_cboFormat, &QComboBox::currentIndexChanged, this, &frmExport::updateControls);
    // Radio buttons with the same parent exclude one another, so watching this one also catches a
    // switch back to 全书.
    connect(m_optRange, &QRadioButton::toggled, this, &frmExport::updateControls);
    // These two handlers keep from <= to by pushing the other box along: with 3 to 5, setting from
    // to 8 makes it 8 to 8. The pushed box signals in turn, but its handler then finds both equal
    // and stops.
    connect(m_spnFrom, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_spnTo->value() < value)
            m_spnTo->setValue(value);
    });
    connect(m_spnTo, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_spnFrom->value() > value)
            m_spnFrom->setValue(value);
    });
    updateControls();
}

// Takes over the book and resets the controls to match it, dropping any range chosen for an
// earlier book.
void frmExport::setBook(Book book)
{
    m_book = std::move(book);
    // Headings of level 0 are not counted as chapters unless there is nothing else: levels 0, 1,
    // 1, 0, 1 give 3 chapters, while 0, 0 give 2.
    int chapters = 0;
    for (const ChapterHeading &c : std::as_const(m_book.chapters))
        chapters += c.level != 0;
    if (chapters == 0)
        chapters = int(m_book.chapters.size());
    // Ranges are set before values because a spin box clamps what it is given to its range. With
    // no chapters the range is 1 to 1, as a maximum of 0 would lie below the minimum.
    m_spnFrom->setRange(1, std::max(1, chapters));
    m_spnTo->setRange(1, std::max(1, chapters));
    m_spnFrom->setValue(1);
    m_spnTo->setValue(std::max(1, chapters));
    m_lblRange->setText(QStringLiteral("（共 %1 章）").arg(chapters));
    m_optRange->setEnabled(chapters > 0);
    // Without chapters the choice falls back to 全书, so a range left from an earlier book does not
    // stay checked on a disabled button.
    if (chapters == 0)
        m_optWhole->setChecked(true);
    m_cboView->setCurrentIndex(m_cboView->findData(int(m_book.view)));
    // Until the reader has clean-up rules, there is nothing to apply.
    const bool cleanable = m_book.rules && !m_book.rules->isEmpty();
    m_chkClean->setEnabled(cleanable);
    m_chkClean->setChecked(cleanable && m_book.cleanOn);
    m_chkClean->setToolTip(cleanable ? QString() : QStringLiteral("没有适用于这本书的净化规则"));
    m_cmdBookmarks->setEnabled(!m_book.bookmarks.isEmpty());
    // Enabling or disabling a radio button sends no toggled signal, so the spin boxes have to be
    // brought up to date here.
    updateControls();
}

// An empty chooser brings the save dialog back, so m_choose can be called without a test.
void frmExport::setSaveChooser(SaveChooser chooser)
{
    m_choose = chooser ? std::move(chooser) : SaveChooser(&chooseWithSaveDialog);
}

void frmExport::updateControls()
{
    m_cboEncoding->setEnabled(m_cboFormat->currentIndex() == 1);
    // Checked alone is not enough: the range button may be disabled for a book without chapters.
    // options() makes the same test.
    const bool range = m_optRange->isChecked() && m_optRange->isEnabled();
    m_spnFrom->setEnabled(range);
    m_spnTo->setEnabled(range);
}

// Reads the controls into a value of its own, so later changes to them do not reach an export
// already started.
ExportOptions frmExport::options() const
{
    ExportOptions options;
    options.format = m_cboFormat->currentIndex() == 1 ? ExportFormat::Txt : ExportFormat::Epub;
    options.encoding = TextEncoding(m_cboEncoding->currentData().toInt());
    // For the whole book both chapter fields keep their ExportOptions defaults. Otherwise they
    // hold the numbers shown in the spin boxes, counted from 1 and with from <= to.
    if (m_optRange->isChecked() && m_optRange->isEnabled()) {
        options.firstChapter = m_spnFrom->value();
        options.lastChapter = m_spnTo->value();
    }
    options.view = ScriptView(m_cboView->currentData().toInt());
    options.chapterRule = m_book.chapterRule;
    options.sourceEncoding = m_book.encoding;
    // The check box decides here, not the book's cleanOn, which merely set the box at the start; a
    // book read with 净化 off can still be exported with it.
    if (m_chkClean->isChecked() && m_chkClean->isEnabled())
        options.cleaning.cleaner = m_book.rules;
    // 段落重排 shapes the text as the pages show it.
    options.cleaning.reflowWidth = m_book.reflowWidth;
    options.title = m_book.title;
    return options;
}

QString frmExport::suggestedPath(const QString &suffix) const
{
    const QFileInfo info(m_book.path);
    const QString folder = info.absolutePath().isEmpty() ? QDir::homePath() : info.absolutePath();
    QString name = m_book.title.isEmpty() ? info.completeBaseName() : m_book.title;
    // A slash in a title would otherwise be read as a folder: 甲/乙 becomes 甲_乙.
    name.replace(u'/', u'_');
    QString path = folder + u'/' + name + suffix;
    // Never the book itself.
    if (QFileInfo(path).absoluteFilePath() == info.absoluteFilePath())
        path = folder + u'/' + name + QStringLiteral("（导出）") + suffix;
    return path;
}

bool frmExport::exportBookNow()
{
    const ExportOptions chosen = options();
    const bool epub = chosen.format == ExportFormat::Epub;
    QString target = m_choose(
        this, suggestedPath(epub ? QStringLiteral(".epub") : QStringLiteral(".txt")),
        epub ? QStringLiteral("EPUB 电子书 (*.epub)") : QStringLiteral("文本文件 (*.txt)"));
    if (target.isEmpty())
        return false;
    // The suggestion avoids the book's own path, but the user can still pick it in the chooser, so
    // the answer is checked again before anything is written.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(m_book.path).absoluteFilePath()) {
        m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"),
                     QStringLiteral("不能导出到正在阅读的书本身：%1").arg(target));
        return false;
    }
    // Written on a thread of its own (a big book takes seconds): the windows keep drawing
    // meanwhile, the busy pointer up and input held back.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Filled in by the worker and read after join(), which makes the worker's write visible to
    // this thread.
    ExportResult result;
    {
        QEventLoop loop;
        // The worker holds references to these locals, so this function must not leave the block
        // before join(). quit is queued to the loop's thread: if the worker finishes before exec()
        // starts, the request waits there, where a direct call would be lost.
        std::thread worker([&] {
            result = exportBook(m_book.path, target, chosen);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // With user input held back, a click cannot close the dialog or start a second export
        // while the worker is using its data.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Needed even though the loop has ended: the thread may still be returning, and destroying
        // a std::thread that has not been joined ends the program.
        worker.join();
    }
    // Restored before the message boxes, which need the normal pointer; it pairs with the one
    // setOverrideCursor() above.
    QGuiApplication::restoreOverrideCursor();
    if (!result.ok) {
        m_boxes.show(this, QMessageBox::Warning, QStringLiteral("提示"),
                     QStringLiteral("导出失败：%1").arg(result.error));
        return false;
    }
    // A notice does not make the export a failure; it is added below the path and the result is
    // still true.
    QString text = QStringLiteral("已导出：%1").arg(target);
    if (!result.notice.isEmpty())
        text += QStringLiteral("\n\n") + result.notice;
    m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"), text);
    return true;
}

bool frmExport::exportBookmarksNow()
{
    const QString target = m_choose(this, suggestedPath(QStringLiteral("-书签.md")),
                                    QStringLiteral("Markdown 文件 (*.md)"));
    if (target.isEmpty())
        return false;
    // The encoding box counts here just while TXT is the format, and then for UTF-8 alone. With
    // EPUB, or with TXT in Big5, the bookmarks are written in GB18030.
    const TextEncoding encoding = m_cboFormat->currentIndex() == 1
                                          && m_cboEncoding->currentData().toInt()
                                                 == int(TextEncoding::Utf8)
                                      ? TextEncoding::Utf8
                                      : TextEncoding::Gb18030;
    QString error;
    const QString title = m_book.title.isEmpty() ? QFileInfo(m_book.path).completeBaseName()
                                                 : m_book.title;
    if (!writeBookmarks(target, title, m_book.bookmarks, encoding, &error)) {
        m_boxes.show(this, QMessageBox::Warning, QStringLiteral("提示"),
                     QStringLiteral("导出书签失败：%1").arg(error));
        return false;
    }
    m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"),
                 QStringLiteral("已导出 %1 个书签：%2").arg(m_book.bookmarks.size()).arg(target));
    return true;
}

} // namespace Qel3
