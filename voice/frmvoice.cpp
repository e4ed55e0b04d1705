#include "voice/frmvoice.h"

#include "platform/messagebox.h"
#include "voice/booklistener.h"
#include "voice/readaloudhost.h"
#include "voice/speechservice.h"
#include "voice/voiceimages.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

namespace Qel3 {

// Places are in pixels at 96 DPI (twips / 15).
namespace {
constexpr QSize ClientSize(347, 74);
constexpr QRect FrameRect(3, 3, 342, 69);
// Inside the frame:
constexpr QRect VoiceLabelRect(12, 21, 48, 17);
constexpr QRect VoiceListRect(51, 19, 230, 20);
constexpr QRect ReadButtonRect(291, 18, 16, 16);
constexpr QRect StopButtonRect(318, 18, 16, 16);
constexpr QRect RateLabelRect(12, 45, 49, 17);
constexpr QRect RateSliderRect(48, 45, 128, 21);
constexpr QRect VolumeLabelRect(186, 45, 49, 17);
constexpr QRect VolumeSliderRect(225, 45, 109, 21);
// The row of 听书 under the frame.
constexpr int ListeningRowHeight = 26;
// Room beside a group caption: the frame's edge and the gaps around the caption.
constexpr int CaptionMargins = 24;
// Room in a drop-down box beside its text: the frame and the arrow.
constexpr int ComboBoxMargins = 36;

// The slider scales: speed -10..10 maps to the engine's -1..1, volume 0..100 to 0..1.
constexpr double RateScale = 10.0;
constexpr double VolumeScale = 100.0;

QString noticeTitle()
{
    return QStringLiteral("提示");
}

QLabel *makeLabel(const QString &text, const QRect &place, QWidget *parent)
{
    auto label = new QLabel(text, parent);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    label->setFont(font);
    label->setGeometry(place);
    return label;
}

QToolButton *makeImageButton(const QString &name, const QIcon &image, const QString &tip,
                             const QRect &place, QWidget *parent)
{
    auto button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(image);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(place);
    return button;
}

QSlider *makeSlider(const QString &name, int minimum, int maximum, int pageStep, int value,
                    const QString &tip, const QRect &place, QWidget *parent)
{
    auto slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(pageStep);
    slider->setValue(value);
    slider->setToolTip(tip);
    slider->setGeometry(place);
    return slider;
}
} // namespace

frmVoice::frmVoice(ReadAloudHost &host, SpeechService &speech, VoiceServices services,
                   QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_host(host)
    , m_speech(speech)
    , m_services(std::move(services))
{
    Q_ASSERT(m_services.messageBoxes);
    setObjectName(QStringLiteral("frmVoice"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildWindow();
    Form_Load();
}

frmVoice::~frmVoice()
{
    Form_Unload();
}

void frmVoice::buildWindow()
{
    setWindowTitle(QStringLiteral("语音朗读"));

    m_frame = new QGroupBox(QStringLiteral("中英文语音设置 (中文请选择Chinese相关语音)"), this);
    // The places were made for a Western 8-point font; the desktop's CJK font is wider.
    // The panel grows to the right as far as its caption and a usual voice name need, and
    // the voice list and the volume slider take the room.
    const int captionWidth = QFontMetrics(m_frame->font()).horizontalAdvance(m_frame->title())
                             + CaptionMargins;
    // The box holds the name of the usual Chinese voice whole, arrow and frame included.
    const int nameWidth = QFontMetrics(font()).horizontalAdvance(
                              QStringLiteral("Chinese (Mandarin, latin as English)"))
                          + ComboBoxMargins;
    const int extra = std::max(
        {0, captionWidth - FrameRect.width(), nameWidth - VoiceListRect.width()});
    const auto wider = [extra](QRect place) { return place.adjusted(0, 0, extra, 0); };
    const auto further = [extra](QRect place) { return place.translated(extra, 0); };
    setFixedSize(ClientSize + QSize(extra, 0));
    m_frame->setGeometry(wider(FrameRect));

    makeLabel(QStringLiteral("语音："), VoiceLabelRect, m_frame);
    VoiceCB = new QComboBox(m_frame);
    VoiceCB->setObjectName(QStringLiteral("VoiceCB"));
    VoiceCB->setEditable(false);
    VoiceCB->setGeometry(wider(VoiceListRect));
    // The open list shows whole names (it may be wider than the box) and a screenful at
    // most, with a scroll bar: the engines offer hundreds of voices.
    VoiceCB->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    VoiceCB->setMaxVisibleItems(20);
    VoiceCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(VoiceCB, &QComboBox::currentTextChanged, VoiceCB, &QComboBox::setToolTip);

    imgRead = makeImageButton(QStringLiteral("imgRead"), readImage(), QStringLiteral("开始朗读"),
                              further(ReadButtonRect), m_frame);
    imgStop = makeImageButton(QStringLiteral("imgStop"), stopImage(), QStringLiteral("停止朗读"),
                              further(StopButtonRect), m_frame);

    makeLabel(QStringLiteral("速度："), RateLabelRect, m_frame);
    RateSldr = makeSlider(QStringLiteral("RateSldr"), -10, 10, 1, 0,
                          QStringLiteral("Changes voice playback rate"), RateSliderRect, m_frame);
    makeLabel(QStringLiteral("音量："), VolumeLabelRect, m_frame);
    VolumeSldr = makeSlider(QStringLiteral("VolumeSldr"), 0, 100, 5, 100,
                            QStringLiteral("Changes voice playback volume"),
                            wider(VolumeSliderRect), m_frame);

    connect(imgRead, &QToolButton::clicked, this, &frmVoice::imgRead_Click);
    connect(imgStop, &QToolButton::clicked, this, &frmVoice::imgStop_Click);
    // The speed slider has no handler: its value is read at the next start.
    connect(VolumeSldr, &QSlider::valueChanged, this, &frmVoice::VolumeSldr_Click);
}

void frmVoice::showSetupFailure(const QString &description)
{
    m_services.messageBoxes->show(this, QMessageBox::Information, noticeTitle(), description);
}

QString frmVoice::loadingText()
{
    return QStringLiteral("正在载入语音……");
}

void frmVoice::Form_Load()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().topLeft());
    else
        move(0, 0);

    RateSldr->setValue(0);
    if (m_speech.isReady()) {
        fillVoiceList();
        return;
    }
    // Making the engine takes seconds: the panel is usable meanwhile.
    VoiceCB->addItem(loadingText());
    VoiceCB->setEnabled(false);
    connect(&m_speech, &SpeechService::ready, this, &frmVoice::fillVoiceList);
    m_speech.prepare();
}

void frmVoice::fillVoiceList()
{
    if (m_listReady || !m_speech.isReady())
        return;
    m_listReady = true;
    VoiceCB->clear();
    VoiceCB->setEnabled(true);
    if (!m_speech.hasEngine()) {
        const QString error = m_speech.errorString();
        showSetupFailure(error.isEmpty() ? QStringLiteral("找不到可用的语音引擎。") : error);
        return;
    }

    const QList<SpeechVoice> voices = m_speech.voices();
    QStringList names;
    names.reserve(voices.size());
    for (const SpeechVoice &voice : voices)
        names << voice.name;
    VoiceCB->addItems(names);
    int widest = 0;
    const QFontMetrics metrics(VoiceCB->view()->font());
    for (const QString &name : std::as_const(names))
        widest = qMax(widest, metrics.horizontalAdvance(name));
    const QScreen *screen = this->screen();
    const int most = screen ? screen->availableGeometry().width() / 2 : 600;
    VoiceCB->view()->setMinimumWidth(qMin(most, widest + 48)); // margins and scroll bar
    if (voices.isEmpty()) {
        showSetupFailure(QStringLiteral("语音引擎 %1 中没有可用的语音，无法选择第 1 项。")
                             .arg(m_speech.engineName()));
        return;
    }
    VoiceCB->setCurrentIndex(qMax(0, m_speech.defaultVoice()));

    // The speed as the slider shows it now (0 unless the user moved it meanwhile), and the
    // voice. The volume keeps the slider's value and is applied at the next start.
    m_speech.setRate(RateSldr->value() / RateScale);
    m_speech.setVoice(VoiceCB->currentIndex());
}

bool frmVoice::canSpeak() const
{
    return !m_unloaded && (!m_speech.isReady() || m_speech.hasEngine());
}

void frmVoice::applyVoiceSettings()
{
    if (!canSpeak())
        return;
    m_speech.setRate(RateSldr->value() / RateScale);
    m_speech.setVolume(VolumeSldr->value() / VolumeScale);
    // Until the list is there the engine keeps its default voice.
    const int voice = m_listReady ? VoiceCB->currentIndex() : -1;
    if (voice >= 0)
        m_speech.setVoice(voice);
}

void frmVoice::setListener(BookListener *listener)
{
    if (m_listener || !listener)
        return;
    m_listener = listener;
    const int width = this->width();
    setFixedSize(width, height() + ListeningRowHeight);
    const int top = FrameRect.bottom() + 4;
    m_continuous = new QCheckBox(QStringLiteral("连续朗读"), this);
    m_continuous->setObjectName(QStringLiteral("chkContinuous"));
    m_continuous->setToolTip(QStringLiteral("听书：读完一页自动翻页，一直读下去 (Ctrl+T)"));
    m_continuous->setFocusPolicy(Qt::NoFocus);
    m_continuous->setGeometry(FrameRect.left() + 9, top, 90, 20);
    auto *timerLabel = new QLabel(QStringLiteral("定时停止："), this);
    timerLabel->setGeometry(FrameRect.left() + 103, top, 64, 20);
    m_timer = new QComboBox(this);
    m_timer->setObjectName(QStringLiteral("cboTimer"));
    m_timer->setFocusPolicy(Qt::NoFocus);
    for (const int choice : BookListener::timerChoices())
        m_timer->addItem(BookListener::timerCaption(choice), choice);
    m_timer->setGeometry(FrameRect.left() + 167, top, 86, 20);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblListenStatus"));
    m_status->setGeometry(FrameRect.left() + 258, top, width - FrameRect.left() - 262, 20);

    connect(m_continuous, &QCheckBox::clicked, this, [this](bool on) {
        if (on == m_listener->isListening())
            return;
        if (on) {
            applyVoiceSettings();
            m_listener->start();
        } else {
            m_listener->stop();
        }
    });
    // Listening speaks a sentence at a time: the speed and the voice apply from the next.
    connect(RateSldr, &QSlider::valueChanged, this, [this] {
        if (m_listener->isListening() && canSpeak())
            m_speech.setRate(RateSldr->value() / RateScale);
    });
    connect(VoiceCB, &QComboBox::activated, this, [this](int index) {
        if (m_listener->isListening() && canSpeak() && m_listReady)
            m_speech.setVoice(index);
    });
    connect(m_timer, &QComboBox::activated, this,
            [this](int index) { m_listener->setTimer(m_timer->itemData(index).toInt()); });
    connect(m_listener, &BookListener::listeningChanged, this, &frmVoice::showListening);
    connect(m_listener, &BookListener::timerChanged, this, &frmVoice::showListening);
    connect(m_listener, &BookListener::stoppedWithNotice, this, &frmVoice::showListening);
    showListening();
}

void frmVoice::showListening()
{
    if (!m_listener)
        return;
    m_continuous->setChecked(m_listener->isListening());
    m_timer->setCurrentIndex(qMax(0, m_timer->findData(m_listener->timer())));
    const QString timer = m_listener->timerText();
    const QString text = !m_listener->isListening() ? m_listener->lastNotice()
                         : timer.isEmpty()          ? QStringLiteral("听书中")
                                                    : timer;
    m_status->setText(m_status->fontMetrics().elidedText(text, Qt::ElideRight, m_status->width()));
    m_status->setToolTip(text);
}

void frmVoice::imgRead_Click()
{
    if (m_listener && m_listener->isListening()) {
        applyVoiceSettings();
        m_listener->restartSpread();
        m_host.showReaderWindow();
        return;
    }
    if (canSpeak()) {
        applyVoiceSettings();
        // The two pages join without a separator: a sentence running over the page
        // break is spoken in one go.
        const QString text = m_host.leftPageText() + m_host.rightPageText();
        // Whatever is still being spoken is dropped first; an empty spread just
        // silences the engine.
        m_speech.stop();
        if (!text.isEmpty())
            m_speech.say(text);
    }
    m_host.showReaderWindow();
}

void frmVoice::imgStop_Click()
{
    if (m_listener)
        m_listener->stop();
    if (canSpeak())
        m_speech.stop();
    m_host.showReaderWindow();
}

void frmVoice::VolumeSldr_Click()
{
    if (canSpeak())
        m_speech.setVolume(VolumeSldr->value() / VolumeScale);
}

void frmVoice::Form_Unload()
{
    if (m_unloaded)
        return;
    // The panel's speech stops with it, listening too.
    if (m_listener)
        m_listener->stop();
    if (canSpeak())
        m_speech.stop();
    m_unloaded = true;
}

void frmVoice::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
    emit unloaded();
}

void frmVoice::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the panel, as its close box does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Qel3
