#pragma once
#include <QDialog>
#include <QVariant>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class TADOClass;
class TReportFormatList;

// Prints introduction letters through a letter report format, always on the letter
// register's current letter: the window steps the register's own cursor and answers the
// letter variables of the templates from the set's company row and that letter.
class TFrmPrint : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPrint(QWidget *parent = nullptr);
    ~TFrmPrint() override;

    TReportFormatList *Formats;
    QGroupBox *GroupBox1;
    QPushButton *BtnPrior;
    QPushButton *BtnNext;
    QPushButton *BtnModifiy;
    QLabel *Label2, *Label3, *Label4, *Label5;
    QLabel *lblname, *lblBuild, *lbluser;

    void ShowCurrentLetter();
    void BtnPriorClick();
    void BtnNextClick();
    void BtnModifiyClick();
    void BuildReportVariables();
    // The value of a letter variable ("{公司名称}" …), or nothing for names that are not ours.
    std::optional<QVariant> frxReportRefGetValue(const QString &name) const;

private:
    TADOClass *ADOCorp;
    TADOClass *ADOGroup;
};

extern TFrmPrint *FrmPrint;

// The letter variables as the designer lists them: category, then its names.
const QList<std::pair<QString, QStringList>> &LetterReportVariables();
