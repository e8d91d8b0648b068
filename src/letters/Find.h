#pragma once
#include "SearchPanel.h"
#include <QDialog>

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TADOClass;

// Letter search: by a keyword in one column or by a range of issue dates, in the open
// set; a double click makes the found letter the register's current one.
class TFrmFind : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFind(QWidget *parent = nullptr);
    ~TFrmFind() override;

    QComboBox *ComBoxZD;
    QLineEdit *TxtFindtext;
    QCheckBox *ChBDate;
    QDateEdit *DatePStart, *DatePEnd;
    QPushButton *BtnOK, *BtnCancel;
    DataGrid *cxGridFind;

private:
    void BtnOKClick();
    void ChBDateClick();
    void cxGridTableFindCellDblClick(int row);

    TADOClass *ADOFind;
    SearchPanel m_panel;
};

extern TFrmFind *FrmFind;
