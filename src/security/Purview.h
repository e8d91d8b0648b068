#pragma once
#include <QDialog>

class DataGrid;
class QListWidget;
class TADOClass;

// Grants the permissions per user: the users on the left, the permissions as a
// check list on the right; "授权" stores the ticks in the selected user's Pur.
class TFrmPurview : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPurview(QWidget *parent = nullptr);
    ~TFrmPurview() override;

    void FormShow();
    void cxGridTableUserCellClick();
    void BtnSelAllClick();
    void BtnUnSelAllClick();
    void BtnOKClick();

    static const QStringList &captions(); // item n stands for code "P" + n
    // The permission text of the ticks: one line per right, each ending in CR LF.
    static QString purviewText(const QList<bool> &ticks);
    // Ticks read from a stored permission text (names ignore case; only "1" ticks).
    static QList<bool> ticksOf(const QString &pur);

    TADOClass *const ADOQuery;

private:
    void LoadUserPurview();
    DataGrid *cxGridUser;
    QListWidget *CkListBox;
};
