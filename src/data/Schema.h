#pragma once
#include <QLatin1StringView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The one description of the stored data: tables, columns and their kinds, keys,
// defaults, indexes and the server's functions, and the format version they make up.
// The CREATE statements of the data file and of the server, the copy between them and
// the backup checks are all derived from it. Names are spelled here once; code uses
// the constants below (Schema::R_RefList.RefNumber) instead of repeating them.
namespace Schema {
// The layout this version reads and writes (I_DbInfo 'Format'); each format after the
// first has an upgrade step in upgradeSteps().
constexpr int FormatVersion = 6;
// The oldest format the program still opens (and upgrades).
constexpr int OldestFormat = 1;

using Ident = QLatin1StringView;

// The names of each table and its columns, exactly as stored.
struct I_DbInfoNames {
    Ident table{"I_DbInfo"};
    Ident Name{"Name"}, Value{"Value"};
};
struct I_SysUserNames {
    Ident table{"I_SysUser"};
    Ident ID{"ID"}, Name{"Name"}, Pass{"Pass"}, Pur{"Pur"};
};
// The short lists the forms pick names from (transactors, auditors, managers, …).
struct NameListNames {
    Ident table;
    Ident ID{"ID"}, Name{"Name"};
};
struct R_ItemNames {
    Ident table{"R_Item"};
    Ident ItemID{"ItemID"}, Year{"Year"}, YearText{"YearText"}, CorpName{"CorpName"};
};
struct R_CorpNames {
    Ident table{"R_Corp"};
    Ident ID{"ID"}, ItemID{"ItemID"}, CorpName{"CorpName"}, CorpTel{"CorpTel"}, CorpFax{"CorpFax"},
        CorpAddress{"CorpAddress"}, RefCodeShort{"RefCodeShort"}, LicenceName{"LicenceName"};
};
struct R_RefListNames {
    Ident table{"R_RefList"};
    Ident ID{"ID"}, ItemID{"ItemID"}, RefNumber{"RefNumber"}, ProjectName{"ProjectName"}, BuildUnits{"BuildUnits"},
        Introducer{"Introducer"}, IntUserCount{"IntUserCount"}, IntContact{"IntContact"}, Auditing{"Auditing"},
        Status{"Status"}, DateStart{"DateStart"}, DateEnd{"DateEnd"}, BuildType{"BuildType"}, XMJL{"XMJL"},
        Affiche{"Affiche"}, Supply{"Supply"}, AppUnit{"AppUnit"}, Transactor{"Transactor"}, TraTel{"TraTel"},
        SignUpAddres{"SignUpAddres"}, SignUpCost{"SignUpCost"}, ElseCost{"ElseCost"}, CountCost{"CountCost"},
        ArtPerson{"ArtPerson"}, ArtCardCode{"ArtCardCode"}, Memo{"Memo"}, BlankOut{"BlankOut"};
};
struct B_ItemNames {
    Ident table{"B_Item"};
    Ident ItemID{"ItemID"}, Year{"Year"}, YearText{"YearText"}, ItemName{"ItemName"};
};
struct B_BidListNames {
    Ident table{"B_BidList"};
    Ident ID{"ID"}, ItemID{"ItemID"}, GcCode{"GcCode"}, ProjectName{"ProjectName"}, BuildUnits{"BuildUnits"},
        BuildType{"BuildType"}, BidDate{"BidDate"}, BidTime{"BidTime"}, BidAddres{"BidAddres"}, ArtPerson{"ArtPerson"},
        CautionMon{"CautionMon"}, Drawing{"Drawing"}, Memo{"Memo"}, BidAffirm{"BidAffirm"}, CountDown{"CountDown"},
        GcCost{"GcCost"}, Transactor{"Transactor"}, ZGHSR{"ZGHSR"}, SWBR{"SWBR"}, JSBR{"JSBR"}, TBF{"TBF"},
        YSTBF{"YSTBF"}, YWTC{"YWTC"};
};
// The outcome of a confirmed project (at most one row per project, BidID = B_BidList.ID).
struct B_OutcomeNames {
    Ident table{"B_Outcome"};
    Ident ID{"ID"}, BidID{"BidID"}, Outcome{"Outcome"}, OutcomeDate{"OutcomeDate"}, WinUnit{"WinUnit"},
        WinPrice{"WinPrice"}, OurRank{"OurRank"}, Reason{"Reason"};
};
// The bonds paid for a project, any number of them.
struct B_BondNames {
    Ident table{"B_Bond"};
    Ident ID{"ID"}, BidID{"BidID"}, BondKind{"BondKind"}, BondForm{"BondForm"}, Amount{"Amount"}, PaidTo{"PaidTo"},
        PaidDate{"PaidDate"}, DueDate{"DueDate"}, RefundDate{"RefundDate"}, RefundAmount{"RefundAmount"}, Memo{"Memo"};
};
// --- format 4: the change log ---
// One change: a transaction that wrote rows of the logged tables. At is "yyyy-MM-dd
// HH:mm:ss" (the server's clock on a server); TxID ties the server's rows of one
// transaction to their change.
struct C_ChangeNames {
    Ident table{"C_Change"};
    Ident ID{"ID"}, At{"At"}, UserName{"UserName"}, Host{"Host"}, TxID{"TxID"};
};
// One row written by a change: Op is I, U or D; Columns a JSON object of the columns that
// changed, each [old, new] (a password only as "***").
struct C_ChangeRowNames {
    Ident table{"C_ChangeRow"};
    Ident ID{"ID"}, ChangeID{"ChangeID"}, TableName{"TableName"}, RowKey{"RowKey"}, Op{"Op"}, Columns{"Columns"};
};
// --- end of format 4 ---
// The office's keys that sign the QR codes of printed letters (format 5). SecretKey is
// sealed (LetterKeys); on a server only a function of the letter-print right returns it.
// InUse = 1 marks the key that signs; the others stay to check older letters.
struct R_SignKeyNames {
    Ident table{"R_SignKey"};
    Ident ID{"ID"}, KeyId{"KeyId"}, PublicKey{"PublicKey"}, SecretKey{"SecretKey"}, Created{"Created"}, InUse{"InUse"};
};
// The report formats listed for letters (R_Report) and for bids (B_Report).
struct ReportNames {
    Ident table;
    Ident ID{"ID"}, ReprotName{"ReprotName"}, ReprotPath{"ReprotPath"};
};

inline constexpr I_DbInfoNames I_DbInfo{};
inline constexpr I_SysUserNames I_SysUser{};
inline constexpr NameListNames E_Transactor{Ident("E_Transactor")};
inline constexpr NameListNames E_Auditing{Ident("E_Auditing")};
inline constexpr NameListNames E_XMJL{Ident("E_XMJL")};
inline constexpr NameListNames E_ZGHS{Ident("E_ZGHS")};
inline constexpr NameListNames E_SWB{Ident("E_SWB")};
inline constexpr NameListNames E_JSB{Ident("E_JSB")};
inline constexpr R_ItemNames R_Item{};
inline constexpr R_CorpNames R_Corp{};
inline constexpr R_RefListNames R_RefList{};
inline constexpr B_ItemNames B_Item{};
inline constexpr B_BidListNames B_BidList{};
inline constexpr B_OutcomeNames B_Outcome{};
inline constexpr B_BondNames B_Bond{};
inline constexpr C_ChangeNames C_Change{};
inline constexpr C_ChangeRowNames C_ChangeRow{};
inline constexpr R_SignKeyNames R_SignKey{};
inline constexpr ReportNames R_Report{Ident("R_Report")};
inline constexpr ReportNames B_Report{Ident("B_Report")};

// The I_DbInfo row that holds the format.
inline constexpr Ident FormatRow{"Format"};
// The I_DbInfo row that lists the steps held back while later ones ran ("2"): the layout
// of this data set's own tables, so it never travels with its rows to another one.
inline constexpr Ident DeferredRow{"Deferred"};

enum class Kind {
    Identity, // integer key numbered by the database
    Integer,
    Text,
    Date, // a calendar date (text yyyy-MM-dd in the data file)
    Time, // a time of day, kept as text
    YesNo,
    Money, // a floating-point amount
};

struct Column {
    Ident name;
    Kind kind;
    bool key = false;                  // the table's primary key (an Identity column always is)
    std::optional<int> byDefault = {}; // for YesNo: 0 or 1
};

struct Table {
    Ident name;
    QList<Column> columns;
    int since = OldestFormat; // the format that added the table
    int key() const;          // the index of the key column
};

struct Index {
    Ident name;
    Ident table;
    QList<Ident> columns;
    bool unique = false;
};

// A function of the server's that the program's statements call.
struct Function {
    Ident name;
    QString create; // its CREATE FUNCTION statement
};

enum class Store { File, Server };

const QList<Table> &tables();
const QList<Index> &indexes();
const QList<Function> &serverFunctions();
const Index *index(QStringView name);
const Table *table(QStringView name);
// The tables whose every written row goes to the change log: all but I_DbInfo and the log.
QList<const Table *> loggedTables();

// The CREATE statements of one table or index in the store's types.
QString createTable(const Table &table, Store store);
QString createIndex(const Index &index);
// Every CREATE statement of a new data set: tables, then indexes (then, on the server,
// its functions), in the order of the description.
QStringList statements(Store store);

// The column names by their lower-case form, as spelled here.
QHash<QString, QString> columnSpellings();

// Format upgrades. Each step brings the data from format `to - 1` to `to`; at open,
// every step after the stored format runs in order, all in one transaction, and the
// Format row says how far they got. A step whose `holdsBack` query returns a row is
// not taken yet: the later steps run without it, the DeferredRow lists it, and it is
// looked at again at each open (so such a step must not be needed by any later one).
//
// Adding format N: describe the new layout above (so new data sets get it), raise
// FormatVersion to N, and append a step that makes the same change to older data, e.g.
//     {3, {}, [](Store) { return QStringList{createIndex(*index(u"B_BidList_Code"))}; },
//      {QStringLiteral("DROP INDEX B_BidList_Code")}},
// A step also says how the data file looked before it: the statements that turn a file of
// format `to` back into one of `to - 1`. The backup check builds each older format's
// catalogue from them, so an older file is held to exactly what that format had.
struct Step {
    int to;
    QString holdsBack;                            // optional query; a row means "not yet"
    std::function<QStringList(Store)> statements; // run in order, in the store's dialect
    QStringList fileBefore;                       // data file: format `to` back to `to - 1`
};
const QList<Step> &upgradeSteps();
} // namespace Schema
