/*
 * Runs the import window for one register. run() asks for a spreadsheet, reads it and finds its
 * header row, then opens the window on the rows below that header. The constructor builds one
 * field choice per file column, starting from the remembered mapping, and reads the open set's
 * facts once. recheck() runs again after every change to a choice or to the same-name box: it
 * converts and checks all rows into m_checked, which feeds the preview, the summary, the import,
 * the saved refused rows and the button states. Once rows are stored, done() makes the window end
 * Accepted.
 */
#include "Import.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "GridExport.h"
#include "Messages.h"
#include "Modal.h"
#include "Session.h"
#include "Settings.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Only the preview is cut at this many rows; the summary, the import and the refused-row file
// cover every row.
constexpr int kPreviewRows = 200;

// The key under which Settings keeps the column mapping; every register other than Letters shares
// "bids".
QString registerName(ImportStore::Register reg)
{
    return reg == ImportStore::Register::Letters ? QStringLiteral("letters") : QStringLiteral("bids");
}

// Dates show as ISO text and doubles with up to 15 significant digits, so a stored 0.1 shows as
// "0.1" and not as its longer binary expansion.
QString shownText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}
} // namespace

TFrmImport::TFrmImport(Session &session, ImportStore::Register reg, const QString &fileName,
                       const SheetFile::Sheet &sheet, int header, QWidget *parent)
    : QDialog(parent), m_session(session), m_reg(reg),
      m_setId(reg == ImportStore::Register::Letters ? session.letters.id : session.bids.id), m_fileName(fileName)
{
    setObjectName(QStringLiteral("FrmImport"));
    setWindowTitle(QStringLiteral("导入 - %1").arg(QFileInfo(fileName).fileName()));
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(900, 620);
    // value() gives an empty row when header is out of range, so the header list then starts
    // empty.
    for (const QVariant &v : sheet.rows.value(header))
        m_header << v.toString().trimmed();
    m_rows = sheet.rows.mid(header + 1);
    // A row wider than the header gets generated captions: with 3 captions and a 5-cell row, "第4列"
    // and "第5列" are added, each numbered from the list's size plus one.
    for (const auto &r : m_rows)
        while (m_header.size() < r.size())
            m_header << QStringLiteral("第%1列").arg(m_header.size() + 1);

    const auto &fields = ImportStore::fieldsOf(reg);
    TblMapping = new QTableWidget(int(m_header.size()), 2, this);
    TblMapping->setObjectName(QStringLiteral("TblMapping"));
    TblMapping->setAccessibleName(QStringLiteral("字段对应"));
    TblMapping->setHorizontalHeaderLabels({QStringLiteral("文件中的列"), QStringLiteral("存入字段")});
    TblMapping->verticalHeader()->hide();
    TblMapping->verticalHeader()->setDefaultSectionSize(24); // one height for every row, a choice fits it
    TblMapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // initial holds one entry per file column: the field index chosen for it, or -1 to skip it.
    const QList<int> initial = ImportRules::mapHeader(
        m_header, fields, ImportRules::parseMapping(Settings::importMapping(registerName(reg))));
    for (int c = 0; c < m_header.size(); ++c) {
        auto *caption = new QTableWidgetItem(m_header[c]);
        caption->setFlags(Qt::ItemIsEnabled);
        TblMapping->setItem(c, 0, caption);
        auto *choice = new QComboBox(TblMapping);
        choice->setAccessibleName(m_header[c]);
        // The item data is the field index, and field i sits at combo index i + 1. So an initial
        // -1, or a column that initial does not reach (value() defaults to -1), lands on index 0,
        // "不导入".
        choice->addItem(QStringLiteral("（不导入）"), -1);
        for (int i = 0; i < fields.size(); ++i)
            choice->addItem(fields[i].caption, i);
        choice->setCurrentIndex(initial.value(c, -1) + 1);
        // Every change to a choice re-converts and re-checks all rows, not only the affected
        // column.
        connect(choice, &QComboBox::currentIndexChanged, this, [this] { recheck(); });
        TblMapping->setCellWidget(c, 1, choice);
    }

    ChkSameNames = new QCheckBox(QStringLiteral("本帐套已有同名工程时仍然添加"), this);
    ChkSameNames->setObjectName(QStringLiteral("ChkSameNames"));
    connect(ChkSameNames, &QCheckBox::toggled, this, [this] { recheck(); });

    TblPreview = new QTableWidget(this);
    TblPreview->setObjectName(QStringLiteral("TblPreview"));
    TblPreview->setAccessibleName(QStringLiteral("预览"));
    TblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TblPreview->verticalHeader()->setDefaultSectionSize(19);
    LblSummary = new QLabel(this);
    LblSummary->setObjectName(QStringLiteral("LblSummary"));

    BtnImport = new QPushButton(QStringLiteral("导入"), this);
    BtnImport->setObjectName(QStringLiteral("BtnImport"));
    BtnSaveRefused = new QPushButton(QStringLiteral("保存未导入的行..."), this);
    BtnSaveRefused->setObjectName(QStringLiteral("BtnSaveRefused"));
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnImport, &QPushButton::clicked, this, [this] { ErrorHandler::guarded([this] { BtnImportClick(); }); });
    connect(BtnSaveRefused, &QPushButton::clicked, this, [this] {
        QFileDialog dlg(this, QStringLiteral("保存未导入的行"), QString(), QStringLiteral("CSV文件(*.csv)"));
        dlg.setObjectName(QStringLiteral("SaveRefusedDialog"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("csv"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        // The suggested name is the file's base name plus "-未导入.csv", for example "bids.xlsx"
        // gives "bids-未导入.csv".
        dlg.selectFile(QFileInfo(m_fileName).completeBaseName() + QStringLiteral("-未导入.csv"));
        if (RunModal(&dlg) == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            saveRefused(dlg.selectedFiles().first());
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QLabel(QStringLiteral("请为文件中的每一列选择存入的字段（选“不导入”则跳过该列）："), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LblSummary, 1);
    buttons->addWidget(BtnSaveRefused);
    buttons->addWidget(BtnImport);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(TblMapping, 2);
    layout->addWidget(ChkSameNames);
    layout->addWidget(new QLabel(QStringLiteral("预览（前%1行，不能导入的行标为红色）：").arg(kPreviewRows), this));
    layout->addWidget(TblPreview, 3);
    layout->addLayout(buttons);

    // The facts must be read before the first recheck(), which hands them to checkRows. They are
    // read only once per window, so later recheck() calls reuse them.
    m_facts = ImportStore::factsOf(reg, m_setId);
    recheck();
}

// The combo placed in column 1 of the mapping row for that file column; qobject_cast gives null
// when no combo is there.
QComboBox *TFrmImport::fieldChoice(int fileColumn) const
{
    return qobject_cast<QComboBox *>(TblMapping->cellWidget(fileColumn, 1));
}

// One entry per file column: the chosen field's index, or -1 for "不导入". Duplicates are kept as
// chosen.
QList<int> TFrmImport::mapping() const
{
    QList<int> out;
    for (int c = 0; c < m_header.size(); ++c)
        out << fieldChoice(c)->currentData().toInt();
    return out;
}

int TFrmImport::acceptedCount() const
{
    // A row counts as accepted when convertRow and checkRows left its problem text empty.
    return int(std::count_if(m_checked.begin(), m_checked.end(), [](const auto &r) { return r.problem.isEmpty(); }));
}

int TFrmImport::refusedCount() const { return int(m_checked.size()) - acceptedCount(); }

void TFrmImport::recheck()
{
    const auto &fields = ImportStore::fieldsOf(m_reg);
    const QList<int> map = mapping();
    // A field chosen for two columns: the later choice wins, the earlier column is skipped.
    QList<int> used = map;
    // For example, map [2, 0, 2] becomes used [-1, 0, 2]: field 2 stays with the last column that
    // chose it.
    for (int c = 0; c < used.size(); ++c)
        for (int d = c + 1; d < used.size(); ++d)
            if (used[c] >= 0 && used[c] == used[d])
                used[c] = -1;
    m_checked.clear();
    m_checked.reserve(m_rows.size());
    // m_checked holds one entry per file row in the same order, which is what lets saveRefused
    // pair m_checked[r] with m_rows[r].
    for (const auto &r : m_rows)
        m_checked << ImportRules::convertRow(r, used, fields);
    // Runs after conversion so it can mark rows in place; the check box decides whether a name the
    // set already holds is refused.
    ImportStore::checkRows(m_reg, m_checked, m_facts, ChkSameNames->isChecked());

    QStringList captions;
    QList<QString> columns;
    // The letter preview always starts with field 0's column, even when no file column is mapped
    // to it.
    if (m_reg == ImportStore::Register::Letters) {
        captions << fields[0].caption;
        columns << fields[0].column;
    }
    // Columns are de-duplicated by column name, so two fields writing the same column show once,
    // under the first field's caption.
    for (int c = 0; c < used.size(); ++c)
        if (used[c] >= 0 && !columns.contains(fields[used[c]].column)) {
            captions << fields[used[c]].caption;
            columns << fields[used[c]].column;
        }
    captions << QStringLiteral("不能导入的原因");
    const int shown = int(std::min<qsizetype>(m_checked.size(), kPreviewRows));
    TblPreview->clear();
    TblPreview->setColumnCount(int(captions.size()));
    TblPreview->setRowCount(shown);
    TblPreview->setHorizontalHeaderLabels(captions);
    for (int r = 0; r < shown; ++r) {
        const auto &row = m_checked[r];
        for (int c = 0; c < columns.size(); ++c) {
            QString text;
            // When a row holds the column more than once, the last value wins; a row without it
            // shows an empty cell.
            for (const auto &v : row.values)
                if (v.first == columns[c])
                    text = shownText(v.second);
            TblPreview->setItem(r, c, new QTableWidgetItem(text));
        }
        TblPreview->setItem(r, int(columns.size()), new QTableWidgetItem(row.problem));
        if (!row.problem.isEmpty())
            for (int c = 0; c <= columns.size(); ++c)
                TblPreview->item(r, c)->setForeground(Qt::red);
    }
    TblPreview->resizeColumnsToContents();
    // The counts cover all rows, not just the previewed ones.
    LblSummary->setText(QStringLiteral("共%1行，可导入%2行，不能导入%3行")
                            .arg(m_checked.size())
                            .arg(acceptedCount())
                            .arg(refusedCount()));
    BtnImport->setEnabled(acceptedCount() > 0);
    BtnSaveRefused->setEnabled(refusedCount() > 0);
}

// Only accepted rows are passed on, with the values convertRow produced.
void TFrmImport::BtnImportClick()
{
    QList<QList<QPair<QString, QVariant>>> rows;
    for (const auto &r : m_checked)
        if (r.problem.isEmpty())
            rows << r.values;
    if (rows.isEmpty())
        return;
    QProgressDialog progress(QStringLiteral("正在导入..."), QStringLiteral("取消"), 0, int(rows.size()), this);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only when storing takes longer than 500 ms.
    progress.setMinimumDuration(500);
    // The callback reports progress and returns false once Cancel is pressed. When store returns
    // false, the message below says that no row was stored.
    const bool stored = ImportStore::store(m_reg, m_setId, rows, [&progress](int done) {
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!stored) {
        Messages::info(QStringLiteral("已取消导入，没有存入任何一行。"), this);
        return;
    }
    // The mapping is remembered only after a store succeeds. It is built from the raw choices, so
    // a field chosen twice is saved as chosen twice.
    Settings::rememberImportMapping(registerName(m_reg),
                                    ImportRules::mappingText(m_header, mapping(), ImportStore::fieldsOf(m_reg)));
    QString text = QStringLiteral("已导入%1行。").arg(rows.size());
    if (refusedCount() > 0)
        text += QStringLiteral("另有%1行不能导入，可用“保存未导入的行”存为CSV文件，修改后再导入。").arg(refusedCount());
    Messages::info(text, this);
    m_stored = true;
    // Stored once: the choices are fixed now; the refused rows can still be saved.
    TblMapping->setEnabled(false);
    ChkSameNames->setEnabled(false);
    BtnImport->setEnabled(false);
    BtnCancel->setText(QStringLiteral("关闭"));
    // With refused rows left, the window stays open so they can still be saved; otherwise it
    // closes.
    if (refusedCount() == 0)
        accept();
}

// After a store, closing by Cancel, Close or the title bar still returns Accepted, so run()
// reports that rows were stored.
void TFrmImport::done(int result) { QDialog::done(m_stored ? int(QDialog::Accepted) : result); }

// Writes every refused row as the file held it: all header columns followed by the reason. The
// double bound keeps both lists in range.
bool TFrmImport::saveRefused(const QString &path)
{
    ExportTable t;
    t.captions = m_header;
    t.captions << QStringLiteral("不能导入的原因");
    for (int r = 0; r < m_checked.size() && r < m_rows.size(); ++r) {
        if (m_checked[r].problem.isEmpty())
            continue;
        QList<ExportCell> cells;
        for (int c = 0; c < m_header.size(); ++c)
            cells << ExportCell{shownText(m_rows[r].value(c)), {}};
        cells << ExportCell{m_checked[r].problem, {}};
        t.rows << cells;
    }
    QString error;
    if (GridExport::writeCsv(t, path, &error)) {
        Messages::info(QStringLiteral("已保存到“%1”。").arg(QDir::toNativeSeparators(path)), this);
        return true;
    }
    Messages::info(QStringLiteral("保存“%1”失败：%2").arg(QDir::toNativeSeparators(path), error), this);
    return false;
}

// Returns false when the file dialog is cancelled, when the file cannot be read, or when no header
// row is found; in the last two cases it first shows why.
bool TFrmImport::run(Session &session, ImportStore::Register reg, QWidget *parent)
{
    QFileDialog dlg(parent, QStringLiteral("导入"), QString(), QStringLiteral("表格文件(*.xlsx *.csv);;所有文件(*)"));
    dlg.setObjectName(QStringLiteral("ImportDialog"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    const QString path = dlg.selectedFiles().first();
    SheetFile::Sheet sheet;
    QString error;
    int header = -1;
    if (SheetFile::read(path, &sheet, &error)) {
        header = ImportRules::headerRow(sheet.rows, ImportStore::fieldsOf(reg));
        if (header < 0)
            error = QStringLiteral("找不到标题行（前20行中没有一行列出两个以上的字段名称，如“工程名称”）");
    }
    // header stays -1 when the read fails, so this one branch reports both the read error and the
    // missing header.
    if (header < 0) {
        Messages::info(QStringLiteral("不能导入“%1”：%2").arg(QDir::toNativeSeparators(path), error), parent);
        return false;
    }
    TFrmImport w(session, reg, path, sheet, header, parent);
    // Accepted here follows from done(): it means at least one store succeeded.
    return RunModal(&w) == QDialog::Accepted;
}
