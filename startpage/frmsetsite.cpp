#include "startpage/frmsetsite.h"

#include "core/config.h"
#include "core/trimspaces.h"
#include "core/twips.h"
#include "platform/registryreader.h"
#include "resources/resources.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

static void registerStartPageResources()
{
    Q_INIT_RESOURCE(startpage);
}

namespace Qel3 {

namespace {

// The dialog's picture, drawn sharp at the size of its box.
QPixmap offerPicture(QSize size, qreal ratio)
{
    static const bool registered = (registerStartPageResources(), true);
    Q_UNUSED(registered)
    return renderSvg(QStringLiteral(":/startpage/offer.svg"), size, ratio);
}

} // namespace

frmSetSite::frmSetSite(Registry &registry, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("frmSetSite"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(twipsToPixels(4770), twipsToPixels(2310));
    QFont dialogFont = font();
    dialogFont.setPixelSize(12);
    setFont(dialogFont);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("fraMessage"));
    m_frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_frame->setGeometry(twipsRect(120, 120, 4575, 1575));

    m_picture = new QLabel(m_frame);
    m_picture->setObjectName(QStringLiteral("imgOffer"));
    m_picture->setGeometry(twipsRect(240, 240, 360, 360));
    m_picture->setPixmap(offerPicture(m_picture->size(), devicePixelRatioF()));

    m_lblMessage = new QLabel(m_frame);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setGeometry(twipsRect(720, 360, 3735, 615));
    m_lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setText(QStringLiteral(
        "　为了帮助我们做得更好以及用户更方便的上网导航，请设置我们的网址大全为IE首页，"
        "享受更多免费增值服务及软件最新信息。"));

    m_lblQuestion = new QLabel(m_frame);
    m_lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    m_lblQuestion->setGeometry(twipsRect(720, 1080, 3255, 255));
    m_lblQuestion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblQuestion->setText(QStringLiteral("是否确定？"));
    fitMessage();

    // Cancel comes first in the focus order: Return alone does not give consent.
    m_cmdNo = new QPushButton(QStringLiteral("取消(&N)"), this);
    m_cmdNo->setObjectName(QStringLiteral("cmdNo"));
    m_cmdNo->setGeometry(twipsRect(2160, 1800, 1215, 375));
    m_cmdYes = new QPushButton(QStringLiteral("确定(&Y)"), this);
    m_cmdYes->setObjectName(QStringLiteral("cmdYes"));
    m_cmdYes->setGeometry(twipsRect(3480, 1800, 1215, 375));
    connect(m_cmdNo, &QPushButton::clicked, this, &frmSetSite::cmdNo_Click);
    connect(m_cmdYes, &QPushButton::clicked, this, &frmSetSite::cmdYes_Click);
}

frmSetSite::~frmSetSite() = default;

QString frmSetSite::GetKeyValue(HKEY KeyRoot, const QString &KeyName,
                                const QString &SubKeyRef) const
{
    return Qel3::GetKeyValue(m_registry, KeyRoot, KeyName, SubKeyRef);
}

bool frmSetSite::isPublisherStartPage(const QString &startPage)
{
    const QString page = trimSpaces(startPage);
    return page == PublisherSitePage() || page == PublisherDirectoryPage();
}

bool frmSetSite::Form_Load()
{
    const QString startPage = GetKeyValue(HKEY_CURRENT_USER, QLatin1String(StartPageKeyRead),
                                          QLatin1String(StartPageValueName));
    if (isPublisherStartPage(startPage)) {
        cmdNo_Click();
        return false;
    }
    return true;
}

int frmSetSite::showModal()
{
    if (!Form_Load())
        return result();
    centreOnScreen();
    return exec();
}

void frmSetSite::cmdYes_Click()
{
    // Written straight into the registry: the page never passes through a command line.
    const QString page = PublisherSitePage();
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // A user without rights on the machine's store is refused there; the current
        // user's start page is set all the same, and nothing is reported.
        m_registry.WriteRegistryString(root, QLatin1String(StartPageKeyWrite),
                                       QLatin1String(StartPageValueName), page);
    }
    accept();
}

void frmSetSite::cmdNo_Click()
{
    reject();
}

void frmSetSite::keyPressEvent(QKeyEvent *event)
{
    // As in a system dialog, the access letter alone presses its button when the focus is
    // on a button (the dialog has nothing else that takes the focus).
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Y) {
            m_cmdYes->animateClick();
            return;
        }
        if (event->key() == Qt::Key_N) {
            m_cmdNo->animateClick();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void frmSetSite::fitMessage()
{
    // The message takes three lines. Fonts with a taller line than the one the box was
    // made for may use the room down to the question; only a font too tall for that
    // is made smaller.
    const int room = m_lblQuestion->y() - m_lblMessage->y() - 1;
    QFont messageFont = m_lblMessage->font();
    for (int size = messageFont.pixelSize(); size >= 9; --size) {
        messageFont.setPixelSize(size);
        const int needed = QFontMetrics(messageFont)
                               .boundingRect(QRect(0, 0, m_lblMessage->width(), 1000),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                             m_lblMessage->text())
                               .height();
        if (needed <= room) {
            m_lblMessage->setFont(messageFont);
            m_lblMessage->resize(m_lblMessage->width(), qMax(m_lblMessage->height(), needed));
            return;
        }
    }
}

void frmSetSite::centreOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void ShowStartPageOffer(Registry &registry)
{
    frmSetSite dialog(registry);
    dialog.showModal();
}

} // namespace Qel3
