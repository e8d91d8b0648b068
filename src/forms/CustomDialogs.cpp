/*
 * Builds the run-time multi-line input dialog and fills combo boxes from stored tables.
 * InputMemoQuery lays out its controls in dialog units: AverageCharSize gives a character's width
 * and height, and mulDiv turns a count of quarter widths or eighth heights into pixels. The two
 * list fillers read their rows through TADOClass and its Dataset, or through TableStore, and only
 * change the combo's items and selection.
 */
#include "CustomDialogs.h"
#include "ADOClass.h"
#include "Dataset.h"
#include "InputRules.h"
#include "SetListStore.h"
#include "TableStore.h"
#include "Modal.h"
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <stdexcept>

namespace {
// a*b/c in 64 bits, rounded to the nearest whole number (halves away from zero).
int mulDiv(qint64 a, qint64 b, qint64 c)
{
    // Rounds by doubling: for example, 14 eighths of a height of 13 gives p = 182, then (364 + 8)
    // / 16 = 23, where 182 / 8 is 22.75. Negative products subtract c so that halves round away
    // from zero as well.
    const qint64 p = a * b;
    return int(p >= 0 ? (2 * p + c) / (2 * c) : (2 * p - c) / (2 * c));
}

bool isName(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}
} // namespace

QSize AverageCharSize(const QFontMetrics &metrics)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The width of all 52 letters divided by 52, cut to a whole pixel, is the average width that
    // the horizontal dialog units are quarters of.
    return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

QString TrimBlanks(const QString &text) { return InputRules::TrimBlank(text); }

bool InputMemoQuery(const QString &caption, const QString &prompt, QString &value)
{
    // The label, memo and buttons are children of form, so they go away together with it.
    QDialog form; // on the stack: destroyed however the dialog ends
    form.setObjectName(QStringLiteral("InputMemoQuery"));
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                        | Qt::WindowCloseButtonHint);
    form.setFont(QFont(QStringLiteral("宋体"), 9));
    form.setWindowTitle(caption);
    const QSize dlu = AverageCharSize(QFontMetrics(form.font()));
    const int x = dlu.width(), y = dlu.height();
    // 200 horizontal units make the client width, and 184 of them are the widest the label and
    // memo may be.
    const int clientWidth = mulDiv(200, x, 4);

    auto *label = new QLabel(prompt, &form);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    const int maxWidth = mulDiv(184, x, 4);
    // The label is only as wide as the prompt needs, plus one pixel, up to maxWidth; the minimum
    // of 1 keeps heightForWidth from being asked about a zero width.
    const int labelWidth = std::min(maxWidth, label->fontMetrics().horizontalAdvance(prompt) + 1);
    label->setGeometry(mulDiv(8, x, 4), mulDiv(8, y, 8), std::max(labelWidth, 1),
                       label->heightForWidth(std::max(labelWidth, 1)));

    auto *memo = new QPlainTextEdit(&form);
    memo->setObjectName(QStringLiteral("Memo"));
    // The accessible name is the trimmed prompt without a single trailing ASCII or full-width
    // colon.
    memo->setAccessibleName(TrimBlanks(prompt).remove(QRegularExpression(QStringLiteral("[:：]$"))));
    memo->setTabChangesFocus(true);
    memo->setGeometry(label->x(), label->y() + label->height() + 5, maxWidth, 160);
    QString shown = value;
    // Stored text uses CR LF line breaks, but the edit works with LF, so they are converted here
    // and converted back on accept.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(shown);
    memo->selectAll();
    label->setBuddy(memo);

    const int buttonTop = memo->y() + memo->height() + 10;
    const int bw = mulDiv(50, x, 4), bh = mulDiv(14, y, 8);
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), &form);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setGeometry(mulDiv(90, x, 4), buttonTop, bw, bh);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), &form);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(mulDiv(143, x, 4), buttonTop, bw, bh);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    // Esc reaches QDialog::reject by itself; the close box too.
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

    // The height follows the buttons' bottom edge, which in turn depends on the label's wrapped
    // height.
    form.setFixedSize(clientWidth, cancel->y() + cancel->height() + 10);
    if (const QScreen *screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    memo->setFocus();

    // Any result other than Accepted, including Esc or the close box, returns before value is
    // touched.
    if (RunModal(&form) != QDialog::Accepted)
        return false;
    value = memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return true;
}

void FillBidSetChoice(QComboBox *combo, int openSetId)
{
    combo->addItem(QStringLiteral("全部帐套"), 0);
    TADOClass sets;
    SetListStore::openSets(sets, QStringLiteral("B_Item"));
    Dataset *q = sets.Query;
    // An unopened query adds no sets; only the "all sets" entry is then shown.
    for (q->First(); q->Active() && !q->Eof(); q->Next())
        combo->addItem(
            QStringLiteral("%1年 %2").arg(q->AsString(QStringLiteral("Year")), q->AsString(QStringLiteral("ItemName"))),
            q->AsInteger(QStringLiteral("ItemID")));
    const int open = combo->findData(openSetId);
    // open > 0 skips index 0, the all-sets entry, and a set that is not found gives -1; both
    // cases, like openSetId 0, select entry 0.
    combo->setCurrentIndex(openSetId != 0 && open > 0 ? open : 0);
}

void FillComboFromTable(QComboBox *combo, const QString &table, const QString &column)
{
    // Only plain identifiers get past this check; anything else throws before any table is read.
    if (!isName(table) || !isName(column))
        throw std::invalid_argument("FillComboFromTable: table and column must be plain names");
    // The current text is read before clear() empties it, so that an editable list can get it
    // back.
    const QString text = combo->currentText();
    const QStringList items = TableStore::columnByID(table, column);
    // An editable list keeps its text: no passing empty text reaches its listeners.
    const QSignalBlocker block(combo->isEditable() ? combo : nullptr);
    combo->clear();
    combo->addItems(items);
    // Index -1 leaves the list with no chosen item after refilling.
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(text);
}
