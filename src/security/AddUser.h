#pragma once
#include <QDialog>
#include <QVariant>

class Dataset;
class QLineEdit;

// Adds a user (mode 1) or changes the current user's name and password (mode 2) of
// users, the user management window's list.
class TFrmAddUser : public QDialog {
    Q_OBJECT
public:
    TFrmAddUser(Dataset *users, int mode, QWidget *parent = nullptr);
    ~TFrmAddUser() override;

    void FormShow();
    void BtnOkClick();

    // The permission text a new user starts with.
    static QString newUserPurview();

private:
    Dataset *const m_users;
    const int m_mode;
    QLineEdit *TxtUser;
    QLineEdit *txtnewpass;
    QLineEdit *txtenterpass;
    QVariant m_key; // mode 2: the key of the user being changed
};

// The checks both password windows make; false (after its message) when the two
// trimmed texts are empty or differ. On true, *password is the trimmed new password.
bool CheckNewPassword(const QString &newPass, const QString &confirm, QString *password);
// Builds a "label + box" row for the password windows: the label is the box's buddy,
// so the box's accessible name is the label text without its colon.
QLineEdit *AddLabelledEdit(QWidget *parent, const QString &label, const QString &name, int x, int y, int labelWidth,
                           int editWidth);
// The pale tooltip-yellow of input boxes.
void SetInfoBackground(QWidget *w);
