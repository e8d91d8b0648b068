#pragma once
#include <QDialog>
#include <QVariant>

class QLineEdit;

// Adds a user (mode 1) or changes the selected user's name and password (mode 2),
// working on the user management window's query.
class TFrmAddUser : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddUser(QWidget *parent = nullptr);
    ~TFrmAddUser() override;

    void FormShow();
    void BtnOkClick();

    // The permission text a new user starts with.
    static QString newUserPurview();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *TxtUser;
    QLineEdit *txtnewpass;
    QLineEdit *txtenterpass;
    QVariant m_key; // mode 2: the key of the user being changed
};

extern TFrmAddUser *FrmAddUser;

// The checks both password windows make; false (after its message) when the two
// trimmed texts are empty or differ. On true, *password is the trimmed new password.
bool CheckNewPassword(const QString &newPass, const QString &confirm, QString *password);
// Builds a "label + box" row for the password windows: the label is the box's buddy,
// so the box's accessible name is the label text without its colon.
QLineEdit *AddLabelledEdit(QWidget *parent, const QString &label, const QString &name, int x, int y,
                           int labelWidth, int editWidth);
// The pale tooltip-yellow of input boxes.
void SetInfoBackground(QWidget *w);
