/*
 * Checks a letter's QR code text and shows the verdict, and in a second window shows and renews
 * the office's signing keys. Text reaches VerifyText either pasted into TextScan or read from a
 * picture by QrScan in OpenImage. VerifyText hands it to LetterSeal::Check with the public key
 * lookup, the stored-letter lookup and today's date, and showResult fills the verdict, reason and
 * facts labels. TFrmSignKeys rebuilds its grid, fingerprint and public key text from
 * LetterKeys::all in FormShow, which runs at construction and again after a new key is made.
 */
#include "VerifyRef.h"
#include "LetterKeys.h"
#include "LetterStore.h"
#include "Messages.h"
#include "Modal.h"
#include "PubModule.h"
#include "QrScan.h"
#include "Session.h"
#include "UserError.h"
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Every button gets an object name, like the dialogs' other widgets.
QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The result labels wrap and can be selected with the mouse, so a long reason stays readable and
// can be copied.
QLabel *label(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
} // namespace

TFrmVerifyRef::TFrmVerifyRef(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FrmVerifyRef"));
    setWindowTitle(QStringLiteral("验证介绍信"));
    resize(640, 520);
    auto *lay = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("粘贴手机或扫描枪从介绍信二维码读出的文字，或打开介绍信的照片、扫描件："),
                            this);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    TextScan = new QPlainTextEdit(this);
    TextScan->setObjectName(QStringLiteral("TextScan"));
    TextScan->setAccessibleName(QStringLiteral("二维码文字"));
    // Stretch factor 1 gives the text box the window's spare height.
    lay->addWidget(TextScan, 1);
    auto *buttons = new QHBoxLayout;
    BtnOpenImage = button("BtnOpenImage", QStringLiteral("打开图片(&O)..."), this);
    BtnVerify = button("BtnVerify", QStringLiteral("验证(&V)"), this);
    BtnKeys = button("BtnKeys", QStringLiteral("签名密钥(&K)..."), this);
    BtnClose = button("BtnClose", QStringLiteral("关闭(&C)"), this);
    buttons->addWidget(BtnOpenImage);
    buttons->addWidget(BtnVerify);
    buttons->addStretch(1);
    buttons->addWidget(BtnKeys);
    buttons->addWidget(BtnClose);
    lay->addLayout(buttons);
    LblVerdict = label("LblVerdict", this);
    QFont big = LblVerdict->font();
    // The verdict is shown 1.8 times the normal size and bold; for example, a 9-point font becomes
    // 16.2 points.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    LblVerdict->setFont(big);
    LblReason = label("LblReason", this);
    LblFacts = label("LblFacts", this);
    lay->addWidget(LblVerdict);
    lay->addWidget(LblReason);
    lay->addWidget(LblFacts);
    connect(BtnOpenImage, &QPushButton::clicked, this, &TFrmVerifyRef::BtnOpenImageClick);
    // Verify checks whatever the text box holds at the time of the click.
    connect(BtnVerify, &QPushButton::clicked, this, [this] { VerifyText(TextScan->toPlainText()); });
    connect(BtnKeys, &QPushButton::clicked, this, &TFrmVerifyRef::BtnKeysClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Check receives the key lookup and stored-facts lookup as functions, plus today's date for the
// validity period. The result is shown and also returned to the caller.
LetterSeal::Result TFrmVerifyRef::VerifyText(const QString &text)
{
    const LetterSeal::Result r = LetterSeal::Check(text, &LetterKeys::publicKeyOf, &LetterStore::sealedFacts,
                                                   QDate::currentDate());
    showResult(r);
    return r;
}

void TFrmVerifyRef::showResult(const LetterSeal::Result &r)
{
    using LetterSeal::Verdict;
    LblVerdict->setText(LetterSeal::VerdictText(r.verdict));
    // Genuine gets one colour; every other verdict gets a second one.
    LblVerdict->setStyleSheet(r.verdict == Verdict::Genuine ? QStringLiteral("color: #1a7f37")
                                                            : QStringLiteral("color: #c62828"));
    LblReason->setText(r.reason);
    // Without a parsed payload the facts label is cleared, so facts from an earlier check never
    // stay beside a new verdict.
    if (!r.parsed) {
        LblFacts->clear();
        return;
    }
    const LetterSeal::Fields &f = r.parsed->fields;
    // These are the facts the code itself claims. The number goes through its own arg; the last
    // five placeholders are filled in one multi-argument arg.
    LblFacts->setText(
        QStringLiteral("二维码所写：%1 第 %2 号介绍信，项目“%3”，被介绍人 %4，%5 至 %6 有效（密钥 %7）")
            .arg(f.company)
            .arg(f.number)
            .arg(f.project, f.person, f.issued.toString(Qt::ISODate), f.lapses.toString(Qt::ISODate), r.parsed->keyId));
}

void TFrmVerifyRef::OpenImage(const QString &path)
{
    const QrScan::Outcome scan = QrScan::ScanFile(path);
    // A scan error empties the text box and shows NotALetter with the scanner's message as the
    // reason.
    if (!scan.error.isEmpty()) {
        TextScan->clear();
        showResult({LetterSeal::Verdict::NotALetter, scan.error, std::nullopt});
        return;
    }
    // A page may carry the letter's code twice (letter and counterfoil): one is checked.
    TextScan->setPlainText(scan.texts.first());
    // Each decoded text is tried in turn and the first that parses stays. If none parses, the last
    // one is left and checked. For example, texts [unreadable, letter] end with the letter.
    for (const QString &text : scan.texts) {
        TextScan->setPlainText(text);
        if (LetterSeal::Parse(text))
            break;
    }
    // The check reads back the text box, so what is verified is exactly what the user sees.
    VerifyText(TextScan->toPlainText());
}

void TFrmVerifyRef::BtnOpenImageClick()
{
    QFileDialog dlg(this, QStringLiteral("打开介绍信图片"), QString(),
                    QStringLiteral("图片(*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
    dlg.setObjectName(QStringLiteral("ImageDialog"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling, or accepting with no file, leaves the text and result unchanged.
    if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    OpenImage(dlg.selectedFiles().first());
}

// The keys window opens modally over this one with the same session.
void TFrmVerifyRef::BtnKeysClick() { LaunchModal<TFrmSignKeys>(m_session, this); }

TFrmSignKeys::TFrmSignKeys(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FrmSignKeys"));
    setWindowTitle(QStringLiteral("介绍信签名密钥"));
    resize(640, 480);
    auto *lay = new QVBoxLayout(this);
    // The key grid starts empty and read-only; FormShow sets its rows, and selection takes whole
    // rows.
    GridKeys = new QTableWidget(0, 3, this);
    GridKeys->setObjectName(QStringLiteral("GridKeys"));
    GridKeys->setHorizontalHeaderLabels(
        {QStringLiteral("密钥标识"), QStringLiteral("生成日期"), QStringLiteral("状态")});
    GridKeys->horizontalHeader()->setStretchLastSection(true);
    GridKeys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridKeys->setSelectionBehavior(QAbstractItemView::SelectRows);
    lay->addWidget(GridKeys, 1);
    auto *fingerprintHint = label("LblFingerprintHint", this);
    fingerprintHint->setText(QStringLiteral("在用密钥的指纹（请通过电话等其他途径向对方核对）："));
    lay->addWidget(fingerprintHint);
    LblFingerprint = label("LblFingerprint", this);
    // A fixed-width font keeps the fingerprint's characters aligned for reading aloud.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    LblFingerprint->setFont(mono);
    lay->addWidget(LblFingerprint);
    auto *fileHint = label("LblFileHint", this);
    fileHint->setText(QStringLiteral("公钥文件（交给合作单位，用 korvel-verify 验证介绍信）："));
    lay->addWidget(fileHint);
    TextPublic = new QPlainTextEdit(this);
    TextPublic->setObjectName(QStringLiteral("TextPublic"));
    TextPublic->setReadOnly(true);
    lay->addWidget(TextPublic, 1);
    auto *buttons = new QHBoxLayout;
    BtnSave = button("BtnSave", QStringLiteral("保存公钥文件(&S)..."), this);
    BtnNewKey = button("BtnNewKey", QStringLiteral("生成新密钥(&N)"), this);
    BtnClose = button("BtnClose", QStringLiteral("关闭(&C)"), this);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnNewKey);
    buttons->addStretch(1);
    buttons->addWidget(BtnClose);
    lay->addLayout(buttons);
    connect(BtnSave, &QPushButton::clicked, this, &TFrmSignKeys::BtnSaveClick);
    connect(BtnNewKey, &QPushButton::clicked, this, &TFrmSignKeys::BtnNewKeyClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The grid and texts are filled at once, so the window opens current.
    FormShow();
}

void TFrmSignKeys::FormShow()
{
    const QList<LetterKeys::KeyInfo> keys = LetterKeys::all();
    // The row count follows the key list, and each call replaces every cell, so calling again
    // after a new key shows it.
    GridKeys->setRowCount(int(keys.size()));
    QStringList files;
    for (int i = 0; i < keys.size(); ++i) {
        const LetterKeys::KeyInfo &k = keys[i];
        GridKeys->setItem(i, 0, new QTableWidgetItem(k.keyId));
        GridKeys->setItem(i, 1, new QTableWidgetItem(k.created.toString(Qt::ISODate)));
        GridKeys->setItem(
            i, 2, new QTableWidgetItem(k.inUse ? QStringLiteral("在用") : QStringLiteral("旧密钥，仅用于验证")));
        // Each key contributes its public key file text, with an empty second argument.
        files << LetterSeal::PublicKeyFileText(k.publicKey, QString());
    }
    const bool any = !keys.isEmpty();
    // The fingerprint is of the first key in the list. With no keys, a note shows and saving is
    // disabled.
    LblFingerprint->setText(any ? LetterSeal::Fingerprint(keys.first().publicKey)
                                : QStringLiteral("尚无密钥：第一次打印介绍信时生成。"));
    // Every key, so that a partner also checks letters signed before the newest key.
    TextPublic->setPlainText(files.join(QLatin1Char('\n')));
    BtnSave->setEnabled(any);
}

bool TFrmSignKeys::SavePublicKey(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed write
    // leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // What is written is the text box as UTF-8: every key's file text joined by newlines.
    f.write(TextPublic->toPlainText().toUtf8());
    return f.commit();
}

void TFrmSignKeys::BtnSaveClick()
{
    // The dialog suggests the file name 介绍信公钥.txt in a save dialog that is not the native one.
    QFileDialog dlg(this, QStringLiteral("保存公钥文件"), QStringLiteral("介绍信公钥.txt"),
                    QStringLiteral("公钥文件(*.txt)"));
    dlg.setObjectName(QStringLiteral("KeyFileDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // A failure shows a message owned by this dialog and leaves the selection unsaved.
    if (!SavePublicKey(dlg.selectedFiles().first()))
        Messages::info(QStringLiteral("公钥文件无法保存。"), this);
}

void TFrmSignKeys::BtnNewKeyClick()
{
    // Making a key needs the print right, and the user must confirm before anything changes.
    if (!CheckPurview(m_session, Right::LetterPrint))
        return;
    if (!Messages::ask(QStringLiteral("生成新密钥后，新打印的介绍信用新密钥签名，已打印的介绍信仍可验证。"
                                      "请把新的公钥文件交给合作单位。确定生成新密钥吗？"),
                       this))
        return;
    // The grid, fingerprint and key text are rebuilt so the new key appears immediately.
    LetterKeys::makeNew();
    FormShow();
}
