#pragma once
#include <QMainWindow>

// The program's frame window.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    TFrmMain();
};

extern TFrmMain *FrmMain;
