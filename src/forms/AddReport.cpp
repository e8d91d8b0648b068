/*
 * Lets the user add a report format for one table: pick a template file with the browse action on
 * the path field, name it, and confirm. On OK the file is checked as a template, brought into the
 * program's Report folder if it lies elsewhere, and recorded through ReportFormatStore under a
 * path relative to the program folder. Browsing fills in the name from the file only while the
 * name field is blank. storedPath() returns the recorded path after the dialog is accepted.
 */
#include "AddReport.h"
#include "AppPaths.h"
#include "ErrorHandler.h"
#include "Messages.h"
#include "Modal.h"
#include "ReportFormatStore.h"
#include "ReportTemplate.h"
#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Returns the SHA-256 digest of the file's whole contents, or an empty array when the file cannot
// be opened. BtnOKClick uses it to tell whether a file already in the Report folder holds the same
// template as the one chosen.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}
} // namespace

TFrmAddReport::TFrmAddReport(const QString &table, QWidget *parent) : QDialog(parent), m_table(table)
{
    setObjectName("FrmAddReport");
    setWindowTitle(QStringLiteral("添加报表"));
    setFixedSize(327, 157);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto *panel = new QGroupBox(QStringLiteral("添加报表信息"), this);
    panel->setObjectName("NxHeaderPanel1");
    auto *grid = new QGridLayout(panel);
    auto *l1 = new QLabel(QStringLiteral("报表路径："), panel);
    cxTxtReportPath = new QLineEdit(panel);
    cxTxtReportPath->setObjectName("cxTxtReportPath");
    cxTxtReportPath->setToolTip(QStringLiteral("说明：请选择一个报表文件."));
    l1->setBuddy(cxTxtReportPath);
    cxTxtReportPath->setAccessibleName(QStringLiteral("报表路径"));
    QAction *browse = cxTxtReportPath->addAction(QIcon(QStringLiteral(":/images/ellipsis.svg")),
                                                 QLineEdit::TrailingPosition);
    browse->setObjectName("BtnBrowse");
    browse->setToolTip(QStringLiteral("选择报表文件"));
    connect(browse, &QAction::triggered, this,
            [this] { ErrorHandler::guarded([this] { cxTxtReportPathPropertiesButtonClick(); }); });
    auto *l2 = new QLabel(QStringLiteral("报表名称："), panel);
    TxtReportName = new QLineEdit(panel);
    TxtReportName->setObjectName("TxtReportName");
    TxtReportName->setToolTip(QStringLiteral("说明：当前报表显示的名称。"));
    TxtReportName->setAccessibleName(QStringLiteral("报表名称"));
    l2->setBuddy(TxtReportName);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(cxTxtReportPath, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(TxtReportName, 1, 1);
    outer->addWidget(panel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    BtnClose = new QPushButton(QStringLiteral("关闭"), this);
    BtnClose->setObjectName("BtnClose");
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnClose);
    outer->addLayout(buttons);
    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmAddReport::cxTxtReportPathPropertiesButtonClick()
{
    // The dialog opens in the program's Report folder and lists only .fr3 files, in either letter
    // case, using Qt's own dialog rather than the platform's.
    QFileDialog dlg(this, QStringLiteral("选择报表文件"), AppPaths::file(QStringLiteral("Report")),
                    QStringLiteral("Korvel报表文件(*.FR3) (*.fr3 *.FR3)"));
    dlg.setObjectName("OpenDialog1");
    dlg.setDefaultSuffix(QStringLiteral("FR3"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling, or accepting with nothing selected, leaves both fields as they were.
    if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString file = dlg.selectedFiles().first();
    // Shown with native separators; BtnOKClick converts them back with fromNativeSeparators before
    // using the path.
    cxTxtReportPath->setText(QDir::toNativeSeparators(file));
    // A name the user already typed is kept. Only a blank name takes the file's complete base
    // name, e.g. "月报.v2" from "月报.v2.fr3".
    if (TxtReportName->text().trimmed().isEmpty())
        TxtReportName->setText(QFileInfo(file).completeBaseName());
}

void TFrmAddReport::BtnOKClick()
{
    // Trimmed and turned back into '/' separators, so a typed or pasted path with backslashes
    // works like one from the browse dialog.
    const QString source = QDir::fromNativeSeparators(cxTxtReportPath->text().trimmed());
    // The name is stored as typed; only the emptiness check below trims it.
    const QString name = TxtReportName->text();
    if (source.isEmpty()) {
        Messages::info(QStringLiteral("请选择一个报表文件。"), this);
        return;
    }
    if (name.trimmed().isEmpty()) {
        Messages::info(QStringLiteral("请输入报表名称。"), this);
        return;
    }
    // The checks run in order (empty path, empty name, missing file, invalid template). Each shows
    // a message and returns with the dialog still open.
    const QFileInfo fi(source);
    if (!fi.isFile()) {
        Messages::info(QStringLiteral("报表文件“%1”不存在。").arg(cxTxtReportPath->text()), this);
        return;
    }
    rpt::Template t;
    QString why;
    if (!rpt::loadTemplate(fi.absoluteFilePath(), &t, &why)) {
        Messages::info(QStringLiteral("所选文件不是有效的报表格式文件：%1").arg(why), this);
        return;
    }
    // Keep a file that already lies in the program's Report folder; copy any other in.
    const QDir reportDir(AppPaths::file(QStringLiteral("Report")));
    QDir().mkpath(reportDir.absolutePath());
    QString target;
    // Comparing the canonical paths of the file's folder and the Report folder also matches the
    // same folder reached through another spelling or a link. Such a file is used under its own
    // name and not copied.
    if (QFileInfo(fi.absolutePath()).canonicalFilePath() == QFileInfo(reportDir.absolutePath()).canonicalFilePath()) {
        target = fi.fileName();
    } else {
        // The name search tries base.fr3, then base(2).fr3, base(3).fr3 and so on. It stops at the
        // first free name, or at an existing file whose contents hash equal to the source.
        // Example: Report holds a.fr3 with other contents and a(2).fr3 identical to the source;
        // the loop moves past a.fr3, stops at a(2).fr3, and nothing is copied. New names always
        // end in lower-case .fr3.
        const QString base = fi.completeBaseName();
        QString candidate = base + QStringLiteral(".fr3");
        const QByteArray hash = fileHash(fi.absoluteFilePath());
        for (int n = 2; QFileInfo::exists(reportDir.filePath(candidate)); ++n) {
            if (fileHash(reportDir.filePath(candidate)) == hash)
                break; // the same template is there already
            candidate = QStringLiteral("%1(%2).fr3").arg(base).arg(n);
        }
        // The copy runs only when the loop ended on a free name. When it stopped on an identical
        // file, that file already exists and is reused.
        if (!QFileInfo::exists(reportDir.filePath(candidate))
            && !QFile::copy(fi.absoluteFilePath(), reportDir.filePath(candidate))) {
            Messages::info(QStringLiteral("无法把报表文件复制到程序的Report文件夹。"), this);
            return;
        }
        target = candidate;
    }
    // Always written with a backslash whatever the platform, e.g. "Report\a(2).fr3".
    m_stored = QStringLiteral("Report\\") + target;
    // The format is added before accept(), so a caller reading storedPath() after an accepted
    // dialog names a row that is already stored.
    ReportFormatStore::addFormat(m_table, name, m_stored);
    accept();
}
