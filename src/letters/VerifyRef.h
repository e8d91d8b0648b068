#pragma once
#include "LetterSeal.h"
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
struct Session;

// 验证介绍信: the text a phone or scanner read from a letter's QR code, or a photo or scan
// of the letter, checked against the office's keys and the stored letter: one verdict
// and its reason.
class TFrmVerifyRef : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVerifyRef(Session &session, QWidget *parent = nullptr);

    QPlainTextEdit *TextScan;
    QPushButton *BtnOpenImage, *BtnVerify, *BtnKeys, *BtnClose;
    QLabel *LblVerdict, *LblReason, *LblFacts;

    // Checks text and shows the verdict.
    LetterSeal::Result VerifyText(const QString &text);
    // Reads the codes of a picture file into the text box and checks them.
    void OpenImage(const QString &path);
    void BtnOpenImageClick();
    void BtnKeysClick();

private:
    void showResult(const LetterSeal::Result &r);
    Session &m_session;
};

// 签名密钥: the office's letter signing keys, the public key and its fingerprint to hand to
// partners (saved as a key file for korvel-verify), and a new key on request.
class TFrmSignKeys : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSignKeys(Session &session, QWidget *parent = nullptr);

    QTableWidget *GridKeys;
    QLabel *LblFingerprint;
    QPlainTextEdit *TextPublic;
    QPushButton *BtnSave, *BtnNewKey, *BtnClose;

    void FormShow();
    void BtnSaveClick();
    void BtnNewKeyClick();
    // Writes the public key file of the key in use to path; false when it cannot.
    bool SavePublicKey(const QString &path);

private:
    Session &m_session;
};
