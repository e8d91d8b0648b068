#pragma once
#include <QDialog>
#include <QVariant>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class Dataset;
class TADOClass;
class TReportFormatList;
struct Session;

// Prints introduction letters through a letter report format, always on the current
// letter of letters (the register's list): the window steps that list's own cursor and
// answers the letter variables of the templates from the set's company row and that
// letter. 修改 runs modify (the register's command).
class TFrmPrint : public QDialog {
    Q_OBJECT
public:
    TFrmPrint(Session &session, Dataset *letters, std::function<void()> modify, QWidget *parent = nullptr);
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
    Dataset *m_letters;
    std::function<void()> m_modify;
    TADOClass *ADOCorp;
    TADOClass *ADOGroup;
};

// The letter variables as the designer lists them: category, then its names.
const QList<std::pair<QString, QStringList>> &LetterReportVariables();
