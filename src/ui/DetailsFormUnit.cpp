#include "ui/DetailsFormUnit.h"

#include "data/UserSettings.h"
#include "shell/ProjectTools.h"
#include "shell/ReferenceLink.h"
#include "ui/Application.h"
#include "ui/DetailsNotes.h"
#include "ui/DetailsRichEdit.h"
#include "ui/WindowActivation.h"

#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

TDetailsForm *DetailsForm = nullptr;

namespace {

// The whole address goes to the system, so a fragment that the code fills (the category key)
// is set decoded and QUrl escapes whatever URL syntax requires.
QUrl referenceUrl(const QString &address)
{
    const qsizetype hash = address.indexOf(u'#');
    if (hash < 0)
        return QUrl(address, QUrl::StrictMode);
    QUrl url(address.left(hash), QUrl::StrictMode);
    url.setFragment(address.mid(hash + 1), QUrl::DecodedMode);
    return url;
}

// A refused setting is told once a run, in the log, not at every click.
void logOnce(const QString &text)
{
    static QSet<QString> logged;
    if (logged.contains(text))
        return;
    logged.insert(text);
    try {
        WriteLogLine(FormatLogLine(QDateTime::currentDateTime(), text));
    } catch (const AppError &) {
        // A log that cannot be written loses the line: the link opens all the same.
    }
}

} // namespace

QUrl BuildErrorReportUrl(const QString &code)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // A CMake cache setting, "nosolex@example.org" unless the build chose another address.
    url.setPath(QString::fromUtf8(NOSOLEX_MAINTAINERS_EMAIL), QUrl::DecodedMode);
    // Encoded by hand: QUrlQuery would take a '%' of the code for an escape and an '&' or '#' for
    // syntax. Every byte but the unreserved ones is escaped, '+' included, which some mail
    // programs would otherwise read as a blank.
    const QString subject = QStringLiteral("Nosolex: Suggest an error: ") + code;
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                 QUrl::StrictMode);
    return url;
}

TDetailsForm::TDetailsForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DetailsForm"));
    setWindowTitle(QStringLiteral("DetailsForm"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/details.svg")));
    // Closing this window only hides it; it must never be what ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont font(QStringLiteral("Tahoma"));
    // Tahoma is rarely installed on Linux; these are the nearest humanist sans-serif faces.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana"),
                      QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    setFont(font);
    setBackgroundRole(QPalette::Button);

    RichEdit = new DetailsRichEdit(this);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    setFocusProxy(RichEdit);
    // The window sees keys before the view does.
    RichEdit->installEventFilter(this);
    connect(RichEdit, &DetailsRichEdit::URLClick, this,
            [this](const QString &text, Qt::MouseButton button, const QString &href) {
                guarded([&] {
                    // The window's own links: an introduction to open or fold, a note to reach.
                    if (const std::optional<IntroductionPlace> place = introductionOfHref(href))
                        emit IntroductionRequested(place->code, place->note);
                    else
                        RichEditURLClick(text, button);
                });
            });
    connect(RichEdit, &DetailsRichEdit::ResizeRequest, this, &TDetailsForm::RichEditResizeRequest);
    connect(RichEdit, &DetailsRichEdit::ContextMenuAboutToShow, this, [this](QMenu *menu) {
        if (DiseaseCode.isEmpty())
            return;
        QAction *first = menu->actions().value(0);
        QAction *code = new QAction(QStringLiteral("Copiază codul"), menu);
        QAction *both = new QAction(QStringLiteral("Copiază codul și denumirea"), menu);
        connect(code, &QAction::triggered, this, [this] { emit CopyRequested(false); });
        connect(both, &QAction::triggered, this, [this] { emit CopyRequested(true); });
        menu->insertActions(first, {code, both});
        if (first)
            menu->insertSeparator(first);
    });

    move(330, 287);
    resize(381, 117);
    // Set at once rather than from resizeEvent: a window that was never shown gets its resize
    // events only when shown, and the view's text width must be right for the first filling.
    RichEdit->setGeometry(rect());
}

void TDetailsForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RichEdit->setGeometry(rect());
}

void TDetailsForm::showEvent(QShowEvent *event)
{
    // A restore from the minimised state is spontaneous; only going from hidden to visible counts.
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

bool TDetailsForm::eventFilter(QObject *watched, QEvent *event)
{
    // Shown on the screen: by now a window manager has framed the window and said how.
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        placeFrame();
    if (watched == RichEdit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Back along the references followed, as a browser goes back; the view does nothing with
        // either key, being read-only.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier) ||
            (key->key() == Qt::Key_Left && modifiers == Qt::AltModifier)) {
            emit BackRequested();
            return true;
        }
        FormKeyDown(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

QRect TDetailsForm::availableArea() const
{
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect area = where ? where->availableGeometry() : QRect();
    // Wayland tells a window neither where it is nor what the panels and docks take of the screen:
    // the compositor places it, inside the area that is left as long as it fits there. Panels and
    // docks together take less than a quarter of the screen's height on the desktops in use.
    if (IsWaylandPlatform() && area.isValid())
        area.setHeight(area.height() * 3 / 4);
    return area;
}

void TDetailsForm::FormShow()
{
    // The outer frame, title bar included, goes to the top-left corner of the screen area that
    // windows may use, so that the title bar can be reached. A window manager frames the window
    // only once it is on the screen: placeFrame() moves it by the frame when it first shows.
    if (IsWaylandPlatform()) {
        // The compositor places the window, by the size it has as it first appears.
        keepWithinHeight(availableArea(), frameGeometry().height() - height());
        return;
    }
    m_placingFrame = true;
    if (QWindow *native = windowHandle()) {
        native->removeEventFilter(this);
        native->installEventFilter(this);
    }
    move(availableArea().topLeft());
}

void TDetailsForm::placeFrame()
{
    QWindow *native = windowHandle();
    // Only once the window is on the screen: before that the window system may not know the
    // frame, or report a meaningless one.
    if (!m_placingFrame || !isVisible() || !native || !native->isExposed())
        return;
    // Asked of the window system each time: the widget learns of the frame only when it moves.
    const QMargins margins = native->frameMargins();
    // Without a frame yet (or none at all, without a window manager) there is nothing to correct.
    if (margins.isNull() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 ||
        margins.bottom() < 0)
        return;
    m_placingFrame = false;
    const QRect area = availableArea();
    keepWithinHeight(area, margins.top() + margins.bottom());
    // The window itself goes inside the frame's corner; where the window is, the window manager
    // keeps it and draws the frame around it.
    const QPoint inside = area.topLeft() + QPoint(margins.left(), margins.top());
    if (geometry().topLeft() != inside)
        native->setPosition(inside);
}

void TDetailsForm::keepWithinHeight(const QRect &area, int frameHeight)
{
    if (area.isValid() && height() + frameHeight > area.height())
        resize(width(), std::max(1, area.height() - frameHeight));
}

bool TDetailsForm::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::ActivationChange)
        placeFrame();
    else if (event->type() == QEvent::Hide)
        m_placingFrame = false;
    return result;
}

void TDetailsForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    if (Key == Qt::Key_Escape)
        close();
}

void TDetailsForm::RichEditURLClick(const QString &URLText, Qt::MouseButton Button)
{
    Q_UNUSED(Button);
    // A failed open (no browser, no mail program) is silent on purpose: the window stays as it is.
    if (URLText == OriginalLinkText) {
        // The WHO's 2019 browser shows the edition the database holds; an institution that serves
        // a copy of the 2003 volume names its folder in the settings.
        const ReferenceVolume volume = readReferenceVolumeSetting();
        if (!volume.refusal.isEmpty())
            logOnce(volume.refusal);
        TApplication::OpenAddress(referenceUrl(volume.base.isEmpty()
                                                   ? BuildBrowserUrl(DiseaseCode)
                                                   : BuildReferenceUrl(DiseaseCode, volume.base)));
        return;
    }
    if (URLText == ErrorReportLinkText) {
        TApplication::OpenAddress(BuildErrorReportUrl(DiseaseCode));
        return;
    }
    // Any other link is a note's reference to other codes.
    emit ReferenceActivated(URLText);
}

void TDetailsForm::RichEditResizeRequest(const QRect &Rect)
{
    if (!FitToContent)
        return;
    // As tall as the text, but never taller than the screen: the view's scroll bar shows the rest.
    const int frame = frameGeometry().height() - height();
    const QRect area = availableArea();
    const int limit = area.isValid() ? std::max(1, area.height() - frame) : Rect.height();
    resize(width(), std::min(Rect.height(), limit));
}
