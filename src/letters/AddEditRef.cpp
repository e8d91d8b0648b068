/*
 * A letter editor that either adds a letter to the session's open set under the next number (mode
 * 1) or rewrites the letter it opened on (mode 2), writing straight into the letters dataset it
 * was given. The constructor declares m_fields, one entry per widget with its column, caption,
 * hint and flag, and that list drives the captions, loading and saving. On first show FormShow
 * proposes a number and today's start date, or loads the current row and keeps its key. The period
 * spin and start date keep the end date in step, and edits to either fee recompute the total. OK
 * runs checkBeforeSave, then store, and closes only when store returns true.
 */
#include "AddEditRef.h"
#include "Clock.h"
#include "CustomDialogs.h"
#include "Dataset.h"
#include "EditorFields.h"
#include "ErrorHandler.h"
#include "InputRules.h"
#include "LetterNumbers.h"
#include "LetterRules.h"
#include "LetterStore.h"
#include "HeaderStrip.h"
#include "FormUi.h"
#include "Messages.h"
#include "Session.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

TFrmAddEditRef::TFrmAddEditRef(Session &session, Dataset *letters, int mode, QWidget *parent)
    : QDialog(parent), m_session(session), m_letters(letters), m_mode(mode)
{
    FormUi::setupDialog(this, QStringLiteral("FrmAddEditRef"), QString(), 660, 464);

    TxtNumber = FormUi::lineEdit("TxtNumber", this);
    // FormShow fills the number; the field is enabled for typing only when no number can be
    // counted.
    TxtNumber->setEnabled(false);
    FormUi::setInfoBackground(TxtNumber);
    TxtName = FormUi::lineEdit("TxtName", this);
    TxtUnit = FormUi::lineEdit("TxtUnit", this);
    TxtMan = FormUi::lineEdit("TxtMan", this);
    CBXManCount = FormUi::comboBox("CBXManCount",
                                   {QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"),
                                    QStringLiteral("肆"), QStringLiteral("伍"), QStringLiteral("陆")},
                                   this);
    // Index 1 preselects 贰 as the default count of introducers.
    CBXManCount->setCurrentIndex(1);
    TxtManTel = FormUi::lineEdit("TxtManTel", this);
    CBXAuditing = FormUi::comboBox("CBXAuditing", {}, this);
    ComBoxStatus = FormUi::comboBox("ComBoxStatus", {QStringLiteral("开具"), QStringLiteral("预留")}, this);
    DateRefStart = FormUi::datePicker("DateRefStart", this);
    DateRefEnd = FormUi::datePicker("DateRefEnd", this);
    // The end date is never typed: cxSpinDateDayPropertiesChange derives it from the start date
    // and the period.
    DateRefEnd->setEnabled(false);
    FormUi::setInfoBackground(DateRefEnd);
    CBXType = FormUi::comboBox("CBXType", FormUi::projectTypes(), this);
    CBXType->setEditText(QStringLiteral("土建"));
    CBXXMJL = FormUi::comboBox("CBXXMJL", {}, this);
    CBXAffiche = FormUi::comboBox("CBXAffiche", {QStringLiteral("有"), QStringLiteral("无")}, this);
    TxtSupply = FormUi::lineEdit("TxtSupply", this);
    TxtAppUnit = FormUi::lineEdit("TxtAppUnit", this);
    CBXTransactor = FormUi::comboBox("CBXTransactor", {}, this);
    TxtTraTel = FormUi::lineEdit("TxtTraTel", this);
    TxtSignUpAddres = FormUi::lineEdit("TxtSignUpAddres", this);
    TxtSignUpCost = FormUi::lineEdit("TxtSignUpCost", this);
    TxtElseCost = FormUi::lineEdit("TxtElseCost", this);
    TxtCountCost = FormUi::lineEdit("TxtCountCost", this);
    // The total is written only by TxtSignUpCostKeyUp, never by the user.
    TxtCountCost->setEnabled(false);
    FormUi::setInfoBackground(TxtCountCost);
    TxtAtrPerson = FormUi::lineEdit("TxtAtrPerson", this);
    TxtCardCode = FormUi::lineEdit("TxtCardCode", this);
    RefMemo = new QPlainTextEdit(this);
    RefMemo->setObjectName(QStringLiteral("RefMemo"));
    cxSpinDateDay = new QSpinBox(this);
    cxSpinDateDay->setObjectName(QStringLiteral("cxSpinDateDay"));
    cxSpinDateDay->setRange(0, 99999);
    // A default period of 30 days: a start on the 1st of a 31-day month gives an end on the 31st.
    cxSpinDateDay->setValue(30);
    LblCreateNum = new QLabel(QStringLiteral("初始编号格式如：2009001"), this);
    LblCreateNum->setObjectName(QStringLiteral("LblCreateNum"));
    LblCreateNum->setStyleSheet(QStringLiteral("color: red;"));
    // Shown only in mode 1 when no number could be counted, to show the form a first number takes.
    LblCreateNum->setVisible(false);

    // The columns in the order they are written.
    const QString period = QStringLiteral("说明：修改有效期天数，软件将自动计算作废日期");
    // LoadOnly keeps the number out of the field save, because LetterNumbers::Store writes it when
    // adding; the spin has no column and is Unstored, since only the two dates are kept.
    m_fields = {
        {TxtNumber, "RefNumber", QStringLiteral("介绍信号"),
         QStringLiteral(
             "说明：介绍信编号只有在帐套第一张介绍信输入时需要\r    录入初始编号，如：2009001,以后软件将自动累加编号"),
         EditorField::LoadOnly}, // numbering stores it
        {TxtUnit, "BuildUnits", QStringLiteral("建设单位"), QStringLiteral("说明:请在此处输入介绍信所开的建设单位")},
        {TxtName, "ProjectName", QStringLiteral("工程名称"), QStringLiteral("说明:请在此处输入介绍信所开的工程名称")},
        {TxtMan, "Introducer", QStringLiteral("兹介绍人"), QStringLiteral("说明:请输入\"兹介绍人\"的姓名。")},
        {CBXManCount, "IntUserCount", QStringLiteral("兹介绍人数"), {}},
        {TxtManTel, "IntContact", QStringLiteral("介绍人联系方式"), QStringLiteral("说明：请输入兹介绍人的联系电话")},
        {CBXAuditing, "Auditing", QStringLiteral("审 批 人 "), QStringLiteral("说明：请输入当前介绍信本公司审批人。")},
        {ComBoxStatus, "Status", QStringLiteral("状    态"), QStringLiteral("说明：请输入当前介绍信是开具还是预留。")},
        // Loaded with the validity period (loadCurrent), stored as dates.
        {DateRefStart, "DateStart", QStringLiteral("开具日期"), period, EditorField::Date},
        {DateRefEnd, "DateEnd", QStringLiteral("作废日期"), period, EditorField::Date},
        {cxSpinDateDay, nullptr, QStringLiteral("有效期(天)"), period, EditorField::Unstored},
        {CBXType, "BuildType", QStringLiteral("工程类型"), QStringLiteral("说明：请选择当前介绍信工程的类型。")},
        {CBXXMJL, "XMJL", QStringLiteral("项目经理"), QStringLiteral("说明：请输入当前介绍信工程的项目经理。")},
        {CBXAffiche, "Affiche", QStringLiteral("招标公告"), QStringLiteral("说明：请输入当前介绍信工程有无招标公告。")},
        {TxtSupply, "Supply", QStringLiteral("招标代理"), QStringLiteral("说明：请输入当前介绍信招标代理公司名称。")},
        {TxtAppUnit, "AppUnit", QStringLiteral("申请单位"), QStringLiteral("说明：请输入当前介绍信申请单位名称。")},
        {CBXTransactor, "Transactor", QStringLiteral("业务主办人"),
         QStringLiteral("说明：请输入当前介绍信业务主办人姓名。")},
        {TxtTraTel, "TraTel", QStringLiteral("电话"), QStringLiteral("说明：请输入当前介绍信业务主办人电话。")},
        {TxtSignUpAddres, "SignUpAddres", QStringLiteral("报名地址"),
         QStringLiteral("说明：请输入当前介绍信息报名地址。")},
        {TxtSignUpCost, "SignUpCost", QStringLiteral("报名费用"),
         QStringLiteral("说明：请输入当前介绍信应收的报名费用。"), EditorField::Money},
        {TxtElseCost, "ElseCost", QStringLiteral("其它费用"), QStringLiteral("说明：请输入当前介绍信应收的其他费用。"),
         EditorField::Money},
        {TxtCountCost, "CountCost", QStringLiteral("金额合计"), {}, EditorField::Money},
        {TxtAtrPerson, "ArtPerson", QStringLiteral("委托人"),
         QStringLiteral("说明：请输入当前介绍信法人委托人的姓名。")},
        {TxtCardCode, "ArtCardCode", QStringLiteral("身份证"),
         QStringLiteral("说明：请输入当前介绍信法人委托人的身份证号码。")},
        {RefMemo, "Memo", QStringLiteral("备注"), QStringLiteral("提示：请在此处写下当前介绍信的一些信息。")},
    };
    EditorFields::describe(m_fields);
    auto place = [this](QGridLayout *g, int row, int col, QWidget *w, int span = 1) {
        EditorFields::place(m_fields, g, row, col, w, span);
    };
    // A fee with its unit after it.
    auto placeFee = [this](QGridLayout *g, int row, QLineEdit *w) {
        EditorFields::place(m_fields, g, row, 0, w, 1, FormUi::withUnit(w, QStringLiteral("元")));
    };

    // Basic information, top left.
    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    auto *g1 = new QGridLayout(basic);
    g1->setVerticalSpacing(4);
    place(g1, 0, 0, TxtNumber);
    // The first-number hint sits beside the number, in the two columns the number leaves free.
    g1->addWidget(LblCreateNum, 0, 2, 1, 2);
    place(g1, 1, 0, TxtName, 3);
    place(g1, 2, 0, TxtUnit, 3);
    place(g1, 3, 0, TxtMan);
    place(g1, 3, 2, CBXManCount);
    place(g1, 4, 0, TxtManTel, 3);
    place(g1, 5, 0, DateRefStart);
    place(g1, 5, 2, cxSpinDateDay);
    place(g1, 6, 0, DateRefEnd);
    place(g1, 6, 2, CBXAuditing);
    // Columns 1 and 3 hold the editors; the left ones take three parts of the spare width to the
    // right ones' two.
    g1->setColumnStretch(1, 3);
    g1->setColumnStretch(3, 2);

    // Project information, top right.
    auto *project = new QGroupBox(QStringLiteral("工程信息"), this);
    auto *g2 = new QGridLayout(project);
    g2->setVerticalSpacing(4);
    place(g2, 0, 0, CBXType);
    place(g2, 0, 2, CBXXMJL);
    place(g2, 1, 0, CBXAffiche);
    place(g2, 1, 2, ComBoxStatus);
    place(g2, 2, 0, TxtSupply, 3);
    place(g2, 3, 0, TxtAppUnit, 3);
    place(g2, 4, 0, CBXTransactor);
    place(g2, 4, 2, TxtTraTel);
    place(g2, 5, 0, TxtSignUpAddres, 3);
    g2->setRowStretch(6, 1);
    g2->setColumnStretch(1, 1);
    g2->setColumnStretch(3, 1);

    auto *fees = new QGroupBox(QStringLiteral("收费信息"), this);
    auto *g3 = new QGridLayout(fees);
    placeFee(g3, 0, TxtSignUpCost);
    placeFee(g3, 1, TxtElseCost);
    placeFee(g3, 2, TxtCountCost);
    g3->setRowStretch(3, 1);

    auto *attorney = new QGroupBox(QStringLiteral("法人委托"), this);
    auto *g4 = new QGridLayout(attorney);
    place(g4, 0, 0, TxtAtrPerson);
    place(g4, 1, 0, TxtCardCode);
    g4->setRowStretch(2, 1);

    // The memo's declared caption becomes the group title instead of a label beside it.
    auto *memo = new QGroupBox(EditorFields::fieldOf(m_fields, RefMemo).caption, this);
    auto *g5 = new QVBoxLayout(memo);
    g5->addWidget(RefMemo);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(basic, 1);
    top->addWidget(project, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    // Fees, attorney and memo share the width 5:6:5.
    bottom->addWidget(fees, 5);
    bottom->addWidget(attorney, 6);
    bottom->addWidget(memo, 5);
    FormUi::layoutEditor(this, QStringLiteral(":/images/ref-letter.svg"),
                         QStringLiteral("此处可以新增、编辑介绍信资料。"), {{top, 0}, {bottom, 1}}, &BtnOK, &BtnCancel);
    BtnOK->setToolTip(QStringLiteral("1：点击此处将保存当前介绍信资料。"));

    // Creation: the staff lists from their tables.
    FillComboFromTable(CBXAuditing, QStringLiteral("E_Auditing"), QStringLiteral("Name"));
    FillComboFromTable(CBXXMJL, QStringLiteral("E_XMJL"), QStringLiteral("Name"));
    FillComboFromTable(CBXTransactor, QStringLiteral("E_Transactor"), QStringLiteral("Name"));

    // This dialog's eventFilter watches both fee fields for key releases to refresh the total.
    TxtSignUpCost->installEventFilter(this);
    TxtElseCost->installEventFilter(this);
    InputRules::InstallMoneyKeyFilter(TxtSignUpCost);
    InputRules::InstallMoneyKeyFilter(TxtElseCost);
    // Text put in through the context menu counts too, so the total never disagrees with
    // the fees it is saved with.
    onSignal(TxtSignUpCost, &QLineEdit::textEdited, this, [this] { TxtSignUpCostKeyUp(); });
    onSignal(TxtElseCost, &QLineEdit::textEdited, this, [this] { TxtSignUpCostKeyUp(); });
    // A change of either the period or the start date moves the end date.
    onSignal(cxSpinDateDay, &QSpinBox::valueChanged, this, [this] { cxSpinDateDayPropertiesChange(); });
    onSignal(DateRefStart, &QDateEdit::dateChanged, this, [this] { cxSpinDateDayPropertiesChange(); });
    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // FormShow is deferred to the first show instead of running in the constructor.
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmAddEditRef::~TFrmAddEditRef() = default;

QString TFrmAddEditRef::GetNextNumber(const QString &table, const QString &keyColumn, const QString &numberColumn,
                                      const QString &keyValue, QString *unreadable)
{
    // FormShow relies on the contract stated in the header: highest number plus one, or empty with
    // *unreadable set when that highest number is not whole.
    return LetterNumbers::Next(table, keyColumn, numberColumn, keyValue, unreadable);
}

void TFrmAddEditRef::FormShow()
{
    if (m_mode == 1) {
        setWindowTitle(QStringLiteral("新增介绍信"));
        QString unreadable;
        // Keyed by the session's open set, so only that set's letters are counted: a highest
        // RefNumber of 2009007 gives 2009008.
        const QString number = GetNextNumber(QStringLiteral("R_RefList"), QStringLiteral("ItemID"),
                                             QStringLiteral("RefNumber"), QString::number(m_session.letters.id),
                                             &unreadable);
        DateRefStart->setDate(Clock::today());
        // Sets the end date to today plus the period whether or not setDate fired the link.
        cxSpinDateDayPropertiesChange();
        if (!number.isEmpty()) {
            TxtNumber->setText(number);
            TxtNumber->setEnabled(false);
        } else {
            // Only a highest number that is not whole is reported; an empty set goes straight to a
            // hand-typed first number.
            if (!unreadable.isNull())
                Messages::info(QStringLiteral("本帐套最大的介绍信编号“") + unreadable
                               + QStringLiteral("”不是整数，软件不能自动累加编号，请手工输入本张介绍信的编号。"));
            LblCreateNum->setVisible(true);
            TxtNumber->setEnabled(true);
        }
        return;
    }
    setWindowTitle(QStringLiteral("修改介绍信"));
    loadCurrent();
}

void TFrmAddEditRef::loadCurrent()
{
    const Dataset *q = m_letters;
    // The key is taken now so store edits this letter even if the register's cursor moves while
    // the editor is open.
    m_key = q->KeyValue();
    EditorFields::loadText(m_fields, *q);
    TxtNumber->setEnabled(false);
    // Dates are read as ISO text; an empty or unparsable value leaves that picker's date as it
    // was.
    const QDate start = QDate::fromString(q->AsString(QStringLiteral("DateStart")), Qt::ISODate);
    const QDate end = QDate::fromString(q->AsString(QStringLiteral("DateEnd")), Qt::ISODate);
    // The pickers and the spin follow each other; set them without the link firing.
    const QSignalBlocker b1(DateRefStart), b2(cxSpinDateDay);
    if (start.isValid())
        DateRefStart->setDate(start);
    if (end.isValid())
        DateRefEnd->setDate(end);
    // The period is derived back from the two dates and clamped to the spin's 0 to 99999, so an
    // end before the start shows 0 rather than a negative period.
    if (start.isValid() && end.isValid())
        cxSpinDateDay->setValue(
            int(std::clamp<qint64>(start.daysTo(end), cxSpinDateDay->minimum(), cxSpinDateDay->maximum())));
}

void TFrmAddEditRef::cxSpinDateDayPropertiesChange()
{
    // A period of 0 makes the end equal the start; 30 puts it 30 days later.
    DateRefEnd->setDate(DateRefStart->date().addDays(cxSpinDateDay->value()));
}

bool TFrmAddEditRef::eventFilter(QObject *watched, QEvent *event)
{
    // The total follows every key release in a fee field (the key filter is InputRules').
    if ((watched == TxtSignUpCost || watched == TxtElseCost) && event->type() == QEvent::KeyRelease)
        ErrorHandler::guarded([this] { TxtSignUpCostKeyUp(); });
    // The event is always passed on, so the fee field still gets its own key release.
    return QDialog::eventFilter(watched, event);
}

void TFrmAddEditRef::TxtSignUpCostKeyUp()
{
    // FeeTotal works on the raw texts of both fees; since it runs on key release and on
    // textEdited, pasted text is summed too.
    TxtCountCost->setText(LetterRules::FeeTotal(TxtSignUpCost->text(), TxtElseCost->text()));
}

bool TFrmAddEditRef::checkBeforeSave()
{
    const QString name = TxtName->text();
    const QString unit = TxtUnit->text();
    // Blank or whitespace-only names are refused, as are a project name and unit that are the same
    // text.
    if (name.trimmed().isEmpty() || unit.trimmed().isEmpty() || name == unit) {
        Messages::info(QStringLiteral("错误：\r1：建设单位和工程名称不能为空。\r2：建设单位和工程名称不能相同。"));
        return false;
    }
    // Numbering counts on whole numbers: a first number typed by hand must be one.
    if (m_mode == 1 && TxtNumber->isEnabled() && !LetterRules::IsWholeNumber(TxtNumber->text())) {
        Messages::info(QStringLiteral("错误：介绍信编号必须是整数，如：2009001，请重新输入。"));
        return false;
    }
    // The total is the program's sum, never checked.
    if (!EditorFields::checkMoney(EditorFields::fieldOf(m_fields, TxtSignUpCost))
        || !EditorFields::checkMoney(EditorFields::fieldOf(m_fields, TxtElseCost)))
        return false;
    // The duplicate-project question is asked only when adding; a changed letter may keep its
    // project name.
    if (m_mode != 1)
        return true;
    // A letter with the same project name already in this set asks Yes/No; any answer but Yes
    // returns false and keeps the editor open.
    if (const auto issued = LetterStore::findProject(m_session.letters.id, name)) {
        const QString text = QStringLiteral("工程名称：") + name + QStringLiteral("\r\r此介绍信于：")
            + issued->dateStart + QStringLiteral(" 兹介绍人：") + issued->introducer
            + QStringLiteral("\n\n已经开具？您真的想开具一张重复的介绍信吗？");
        if (Messages::show(text, QStringLiteral("提示：您所开具的介绍信重复"), MsgIcon::Information, MsgButtons::YesNo)
            != MsgAnswer::Yes)
            return false;
    }
    return true;
}

bool TFrmAddEditRef::store(bool adding)
{
    Dataset *q = m_letters;
    if (adding) {
        // A counted number another user took meanwhile gives way to the next free one;
        // a typed one in use is refused with the editor kept open.
        const qint64 number = TxtNumber->text().toLongLong();
        // The fourth argument tells Store whether the number was counted (field disabled) or
        // typed, which decides between Renumbered and Taken.
        const auto saved = LetterNumbers::Store(q, m_session.letters.id, number, !TxtNumber->isEnabled(),
                                                EditorFields::values(m_fields));
        if (saved.outcome == LetterNumbers::Result::Taken) {
            Messages::info(LetterNumbers::TakenText(number));
            return false;
        }
        if (saved.outcome == LetterNumbers::Result::Renumbered) {
            // The field shows the number actually stored, for example 2009009 when the counted
            // 2009008 was taken meanwhile.
            TxtNumber->setText(QString::number(saved.number));
            Messages::info(LetterNumbers::RenumberedText(number, saved.number));
        }
        return true;
    }
    // The letter this editor opened on, wherever the register's cursor is now.
    q->EditKey(m_key);
    // A failure in saving or posting cancels the edit and rethrows, so BtnOKClick never reaches
    // accept and the editor stays open.
    try {
        EditorFields::save(m_fields, *q);
        q->Post();
    } catch (...) {
        q->Cancel(); // a refused row leaves the list as it was
        throw;
    }
    return true;
}

void TFrmAddEditRef::BtnOKClick()
{
    if (!checkBeforeSave())
        return;
    // Mode 1 adds; every other mode edits the row under the kept key.
    if (store(m_mode == 1))
        accept();
}
