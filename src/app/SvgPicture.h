#pragma once
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

// A fixed-size picture drawn from an SVG file at the screen's own resolution.
class SvgPicture : public QWidget {
public:
    SvgPicture(const QString &file, int w, int h, QWidget *parent) : QWidget(parent), m_file(file)
    {
        setFixedSize(w, h);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QSvgRenderer(m_file).render(&p, rect());
    }

private:
    QString m_file;
};
