#pragma once
#include <QWidget>

class QVariantAnimation;
class QTimer;

// The main window's button hints: a rounded window with an icon, the button's caption
// in bold and the hint text, sliding down into view and gone after five seconds.
class THintWindow : public QWidget {
    Q_OBJECT
public:
    // Shows this hint window instead of the plain tooltip for w.
    static void attach(QWidget *w);
    static THintWindow *instance();

    void showHint(const QString &title, const QString &text, const QPoint &globalPos);
    QString title() const { return m_title; }
    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    THintWindow();
    void applyMask();
    QString m_title, m_text;
    qreal m_reveal = 1.0;
    QVariantAnimation *m_slide;
    QTimer *m_hide;
};
