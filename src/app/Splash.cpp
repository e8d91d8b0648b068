/*
 * Shows a borderless splash picture centred on the primary screen and repaints it from an SVG
 * resource. A timer started in the constructor stops itself after one 2.5-second interval. The
 * start-up loop in main keeps pumping events while Timer1 is active, so that interval is the
 * shortest time the splash stays up.
 */
#include "Splash.h"
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>

TFrmSplash::TFrmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setFixedSize(480, 260);
    // Centres the window in the usable area of the primary screen; with no screen it keeps its
    // default position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2500);
    connect(Timer1, &QTimer::timeout, this, &TFrmSplash::Timer1Timer);
    Timer1->start();
}

TFrmSplash::~TFrmSplash() = default;

// Stopping the timer is its only effect: main's wait loop ends once Timer1 is no longer active.
void TFrmSplash::Timer1Timer() { Timer1->stop(); }

void TFrmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The SVG is read and rendered into the whole widget on every paint, so it is scaled to the
    // fixed 480 x 260 size.
    QSvgRenderer svg(QStringLiteral(":/images/splash.svg"));
    svg.render(&p, rect());
}
