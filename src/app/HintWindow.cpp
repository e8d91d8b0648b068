/*
 * Provides one shared frameless tool-tip window that replaces the standard tooltip of the widgets
 * attached to it. The event filter catches a tooltip request, takes a button's caption as the
 * title and the widget's tooltip as the body, and calls showHint. showHint sizes and places the
 * window, then starts two things: an animation that grows the mask while shifting the painting
 * downwards, and a timer that hides the window. paintEvent lays out the body again with the same
 * helper, so its size matches the one measured in showHint.
 */
#include "HintWindow.h"
#include <QAbstractButton>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVariantAnimation>

namespace {
constexpr int Pad = 8;
constexpr int IconSize = 16;
constexpr int TextWidth = 240;

// The hint text, wrapped, with a little air between lines (the Song face sets them tight).
void layoutBody(QTextDocument &doc, const QString &text, const QFont &font)
{
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setPlainText(text);
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    spaced.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spaced);
    // Wrapping first at 240 pixels and then narrowing to the widest wrapped line keeps short hints
    // in small windows.
    doc.setTextWidth(TextWidth);
    doc.setTextWidth(doc.idealWidth());
}

QFont titleFont(const QFont &base)
{
    QFont f = base;
    f.setFamily(QStringLiteral("黑体")); // the Song face has no bold of its own
    f.setBold(true);
    return f;
}
} // namespace

THintWindow::THintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("HintWindow"));
    // Without activation, keyboard focus stays in the window under the cursor while the hint is
    // up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(180);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    // Each animation step stores the shown fraction, which runs from 0 to 1 over 180 ms, then
    // reshapes and repaints the window.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_reveal = v.toReal();
        applyMask();
        update();
    });
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(5000);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
}

THintWindow *THintWindow::instance()
{
    // Created on the first call and shared by every attached widget, so only one hint is on screen
    // at a time.
    static THintWindow *w = new THintWindow;
    return w;
}

void THintWindow::attach(QWidget *w) { w->installEventFilter(instance()); }

bool THintWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    switch (event->type()) {
    case QEvent::ToolTip: {
        // An empty tooltip is left to normal handling. A handled tooltip returns true, so the
        // standard tooltip never appears.
        if (w->toolTip().isEmpty())
            return false;
        QString title;
        // Mnemonic ampersands are dropped from button captions, so 关闭(&C) becomes 关闭(C).
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            title = b->text().remove(QLatin1Char('&'));
        const auto *help = static_cast<QHelpEvent *>(event);
        showHint(title, w->toolTip(), help->globalPos());
        return true;
    }
    // Leaving, pressing or hiding the watched widget hides the hint, but the widget still receives
    // the event.
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        hide();
        break;
    default:
        break;
    }
    return false;
}

void THintWindow::showHint(const QString &title, const QString &text, const QPoint &globalPos)
{
    m_title = title;
    m_text = text;
    const QFontMetrics tfm(titleFont(font()));
    QTextDocument doc;
    layoutBody(doc, text, font());
    const QSize body = doc.size().toSize();
    // Example: a title 60 pixels wide and a body 150 wide give max(60 + 16 + 6, 150) + 16 = 166.
    const int width = qMax(tfm.horizontalAdvance(title) + IconSize + 6, body.width()) + 2 * Pad;
    // The body and its 6-pixel gap are left out when the text equals the title, as with buttons
    // whose hint is their caption. With a 14-pixel title and a 30-pixel body, the height is 8 + 16
    // + 36 + 8 = 68.
    const int height = Pad + qMax(IconSize, tfm.height()) + (text == title ? 0 : 6 + body.height()) + Pad;
    QPoint pos = globalPos + QPoint(2, 20);
    if (QScreen *s = QGuiApplication::screenAt(globalPos)) {
        const QRect area = s->availableGeometry();
        pos.setX(qMin(pos.x(), area.right() - width));
        // The hint is pulled left to stay inside the screen, and moved above the cursor when it
        // would run past the bottom.
        if (pos.y() + height > area.bottom())
            pos.setY(globalPos.y() - height - 4);
    }
    setGeometry(QRect(pos, QSize(width, height)));
    // Reveal starts at 0, so the first paint shows a one-row sliver rather than the whole hint.
    m_reveal = 0.0;
    applyMask();
    show();
    raise();
    m_slide->start();
    // Each new hint restarts the timer, so the five seconds count from the latest one.
    m_hide->start();
}

void THintWindow::applyMask()
{
    // Rounded corners without a compositor; the mask also reveals the hint from the top.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 6, 6);
    // At least one row always stays in the mask. At reveal 0.5 of a 68-pixel hint, 34 rows show.
    const int shown = qMax(1, qRound(height() * m_reveal));
    setMask(QRegion(frame.toFillPolygon().toPolygon()).intersected(QRect(0, 0, width(), shown)));
}

void THintWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Slide down: drawn shifted up while the mask grows.
    p.translate(0, qRound(height() * m_reveal) - height());
    QPainterPath frame;
    // The half-pixel inset puts the 1-pixel antialiased border on pixel centres.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(0xff, 0xff, 0xff));
    bg.setColorAt(1, QColor(0xe4, 0xee, 0xfa));
    p.fillPath(frame, bg);
    p.setPen(QPen(QColor(0x1d, 0x4f, 0x91), 1));
    p.drawPath(frame);
    QSvgRenderer icon(QStringLiteral(":/images/hint.svg"));
    icon.render(&p, QRectF(Pad, Pad, IconSize, IconSize));
    const QFont tf = titleFont(font());
    const QFontMetrics tfm(tf);
    const int titleH = qMax(IconSize, tfm.height());
    p.setPen(QColor(0x1d, 0x2b, 0x3a));
    p.setFont(tf);
    p.drawText(QRect(Pad + IconSize + 6, Pad, width(), titleH), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    if (m_text != m_title) {
        QTextDocument doc;
        layoutBody(doc, m_text, font());
        p.translate(Pad, Pad + titleH + 6);
        doc.drawContents(&p);
    }
}
