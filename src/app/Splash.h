#pragma once
#include <QWidget>

class QTimer;

// Borderless 480 x 260 picture shown while the program starts.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    TFrmSplash();
    ~TFrmSplash() override;
    QTimer *Timer1;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void Timer1Timer();
};
