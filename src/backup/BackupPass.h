#pragma once
#include <QDialog>

class QLineEdit;

// Asks for the backup passphrase: twice when it is being set, once to open a backup.
class TFrmBackupPass : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBackupPass(bool twice, QWidget *parent = nullptr);
    QString passphrase() const;

    void BtnOkClick();

private:
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
};

namespace BackupPass {
// Runs the dialog; empty when the user gave up.
QString ask(bool twice);
} // namespace BackupPass
