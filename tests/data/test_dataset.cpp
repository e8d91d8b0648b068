// The cached data set: cursor, fields, and rows written through to their table.
#include "ADOClass.h"
#include "DataCon.h"
#include "Dialect.h"
#include "ErrorHandler.h"
#include "Fixture.h"
#include <QSignalSpy>
#include <QTest>

// Qt Test cases for the Dataset reached through TADOClass::Query. Each slot creates its own
// Fixture before it opens any query.
class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void cursorWalksLikeClassicDataSets();
    void fieldsReadByKind();
    void locateMovesToFirstMatch();
    void appendPostsAndReadsBackKeyAndDefaults();
    void editWritesOnlyThatRow();
    void badNumberRefusesWholePost_data();
    void badNumberRefusesWholePost();
    void emptyTextStoresNull();
    void cancelRestores();
    void deleteRemovesRowAndMovesCursor();
    void signalsFollowChanges();
    void columnListWithoutKeyCannotWrite();
    void sameRowsInTheSameOrderOnBothStorages();
};

namespace {
// Inserts n rows into R_RefList, all under ItemID 1, numbered 2009000+i, with CountCost i*1.5 and
// a DateStart in month i. For example, n=3 gives RefNumbers 2009001 to 2009003 and costs 1.5, 3
// and 4.5. The month is written as a single digit after "0", so the date text is well formed only
// for n up to 9.
void letters(Fixture &f, int n)
{
    for (int i = 1; i <= n; ++i)
        f.insert("R_RefList",
                 {{"ItemID", 1},
                  {"RefNumber", 2009000 + i},
                  {"ProjectName", QStringLiteral("工程%1").arg(i)},
                  {"CountCost", i * 1.5},
                  {"DateStart", QStringLiteral("2009-0%1-10").arg(i)}});
}
} // namespace

// After opening, the cursor is on row 1 with Bof already set. Next past the last row sets Eof,
// Prior before the first row sets Bof, and Last sets Eof as well as moving.
void TestDataset::cursorWalksLikeClassicDataSets()
{
    Fixture f;
    letters(f, 3);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList where ItemID=? order by RefNumber", {1});
    Dataset &d = *q.Query;
    QCOMPARE(d.RecordCount(), 3);
    QCOMPARE(d.RecNo(), 1);
    QVERIFY(d.Bof() && !d.Eof());
    QStringList seen;
    for (d.First(); !d.Eof(); d.Next())
        seen << d.AsString("RefNumber");
    QCOMPARE(seen, (QStringList{"2009001", "2009002", "2009003"}));
    QCOMPARE(d.RecNo(), 3); // Next at the last row sets Eof without moving
    d.Prior();
    QCOMPARE(d.RecNo(), 2);
    QVERIFY(!d.Eof());
    d.First();
    // Prior at row 1 leaves RecNo at 1 and only raises Bof.
    d.Prior();
    QVERIFY(d.Bof());
    QCOMPARE(d.RecNo(), 1);
    d.Last();
    QVERIFY(d.Eof());
    QCOMPARE(d.RecNo(), 3);

    // d is still used after reopening, so OpenSQL is expected to refill the same Dataset. An empty
    // result stays Active, has both Bof and Eof, has RecNo 0, and gives a null QString for field
    // reads instead of throwing.
    q.OpenSQL("Select * From R_RefList where ItemID=?", {99});
    QVERIFY(d.Active() && d.IsEmpty() && d.Eof() && d.Bof());
    QCOMPARE(d.RecNo(), 0);
    QCOMPARE(d.AsString("ProjectName"), QString());
}

// Reads one row through the typed accessors. A real 1.5 prints as "1.5", a date reads both as a
// QDate and as ISO text, and an unset ElseCost reads as 0.0 through AsFloat.
void TestDataset::fieldsReadByKind()
{
    Fixture f;
    letters(f, 1);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList");
    Dataset &d = *q.Query;
    QCOMPARE(d.AsInteger("RefNumber"), 2009001);
    QCOMPARE(d.AsFloat("CountCost"), 1.5);
    QCOMPARE(d.AsString("CountCost"), QString("1.5"));
    QCOMPARE(d.AsDate("DateStart"), QDate(2009, 1, 10));
    QCOMPARE(d.AsString("DateStart"), QString("2009-01-10"));
    QVERIFY(d.IsNull("Memo"));
    QCOMPARE(d.AsFloat("ElseCost"), 0.0);
    QCOMPARE(d.AsString("projectname"), QString("工程1")); // names ignore case
    // An unknown field name throws UserError rather than returning an empty value.
    QVERIFY_THROWS_EXCEPTION(UserError, d.Value("NoSuchField"));
    // The kind comes from the column itself: SignUpCost has no value in this row yet still reports
    // Real.
    QCOMPARE(d.FieldAt(d.FieldIndex("DateStart")).kind, Dataset::FieldKind::Date);
    QCOMPARE(d.FieldAt(d.FieldIndex("SignUpCost")).kind, Dataset::FieldKind::Real);

    // A computed column is read by its alias; with one row, the sum equals that row's 1.5.
    q.OpenSQL("Select Sum(CountCost) as Sum_Cost From R_RefList Where ItemID=?", {1});
    QCOMPARE(d.AsFloat("Sum_Cost"), 1.5);
}

// Locate stops at the first match. The value may be given as a number or as text, and a miss
// returns false and leaves the cursor where it was (row 2 here).
void TestDataset::locateMovesToFirstMatch()
{
    Fixture f;
    letters(f, 3);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    QVERIFY(q.Query->Locate("RefNumber", 2009003));
    QCOMPARE(q.Query->RecNo(), 3);
    QVERIFY(q.Query->Locate("RefNumber", "2009002"));
    QCOMPARE(q.Query->RecNo(), 2);
    QVERIFY(!q.Query->Locate("RefNumber", 1));
    QCOMPARE(q.Query->RecNo(), 2);
}

// Append then Post inserts the row and refreshes the buffer, so the generated ID and the column
// default of BlankOut can be read afterwards.
void TestDataset::appendPostsAndReadsBackKeyAndDefaults()
{
    Fixture f;
    TADOClass q;
    q.OpenSQL("Select * From R_RefList where ItemID=?", {7});
    Dataset &d = *q.Query;
    d.Append();
    d.SetField("ItemID", 7);
    d.SetField("RefNumber", "2009001");
    // The embedded double quotes are checked below to be stored exactly as given.
    d.SetField("ProjectName", "a \"quoted\" name");
    d.SetField("DateStart", QDate(2009, 1, 10));
    // The text "100.5" for a real column is stored as the number 100.5, and RefNumber given as the
    // text "2009001" is stored as an integer.
    d.SetField("SignUpCost", "100.5");
    d.Post();
    QCOMPARE(d.RecordCount(), 1);
    QVERIFY(d.AsInteger("ID") > 0);
    QCOMPARE(d.AsInteger("BlankOut"), 0); // the column default, read back
    // The last selected column comes from Fixture::typeOf and is compared with "integer" below.
    const auto row = f.rows("SELECT RefNumber, ProjectName, DateStart, SignUpCost, " + Fixture::typeOf("RefNumber")
                            + " FROM R_RefList");
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0][0].toLongLong(), 2009001);
    QCOMPARE(row[0][1].toString(), QString("a \"quoted\" name"));
    QCOMPARE(row[0][2].toString(), QString("2009-01-10"));
    QCOMPARE(row[0][3].toDouble(), 100.5);
    QCOMPARE(row[0][4].toString(), QString("integer")); // numeric order, not text order
}

// Edit after Last changes only the current row. Of two rows, only RefNumber 2009002 gets
// BlankOut=1 in the table, and the buffer shows the new value.
void TestDataset::editWritesOnlyThatRow()
{
    Fixture f;
    letters(f, 2);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    q.Query->Last();
    q.Query->Edit();
    q.Query->SetField("BlankOut", 1);
    q.Query->Post();
    QCOMPARE(f.rows("SELECT RefNumber FROM R_RefList WHERE BlankOut=1"), (QList<QVariantList>{{2009002}}));
    QCOMPARE(q.Query->AsInteger("BlankOut"), 1);
}

// Each case is SignUpCost text that is not a number: a second point, a point with no digits, or
// trailing letters.
void TestDataset::badNumberRefusesWholePost_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("lone point") << ".";
    QTest::newRow("letters") << "12abc";
}

// One bad field makes Post throw UserError and drops the whole edit. The dataset returns to
// Browse, the ProjectName changed in the same edit is restored in the buffer, and the table keeps
// the old value.
void TestDataset::badNumberRefusesWholePost()
{
    QFETCH(QString, text);
    Fixture f;
    letters(f, 1);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList");
    Dataset &d = *q.Query;
    d.Edit();
    d.SetField("ProjectName", "changed");
    d.SetField("SignUpCost", text);
    QVERIFY_THROWS_EXCEPTION(UserError, d.Post());
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(d.AsString("ProjectName"), QString("工程1"));
    QCOMPARE(f.scalar("SELECT ProjectName FROM R_RefList").toString(), QString("工程1"));
    // A refused append leaves no row behind.
    d.Append();
    d.SetField("ProjectName", "new");
    d.SetField("ElseCost", text);
    QVERIFY_THROWS_EXCEPTION(UserError, d.Post());
    // The row Append added to the buffer is gone after the refused Post, so RecordCount is back to
    // 1.
    QCOMPARE(d.RecordCount(), 1);
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 1);
}

// Text that is empty or only spaces, set on a real or a date field, is stored as NULL rather than
// as 0 or an empty string, and the buffer then reports IsNull.
void TestDataset::emptyTextStoresNull()
{
    Fixture f;
    letters(f, 1);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList");
    q.Query->Edit();
    q.Query->SetField("CountCost", "  ");
    q.Query->SetField("DateEnd", "");
    q.Query->Post();
    QVERIFY(f.scalar("SELECT CountCost FROM R_RefList").isNull());
    QVERIFY(q.Query->IsNull("CountCost"));
}

// Cancel during Edit puts back the value held before SetField. Cancel during Append removes the
// appended buffer row (count 2 back to 1) and leaves the cursor on row 1.
void TestDataset::cancelRestores()
{
    Fixture f;
    letters(f, 1);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList");
    q.Query->Edit();
    q.Query->SetField("ProjectName", "x");
    QCOMPARE(q.Query->AsString("ProjectName"), QString("x"));
    q.Query->Cancel();
    QCOMPARE(q.Query->AsString("ProjectName"), QString("工程1"));
    q.Query->Append();
    QCOMPARE(q.Query->RecordCount(), 2);
    q.Query->Cancel();
    QCOMPARE(q.Query->RecordCount(), 1);
    QCOMPARE(q.Query->RecNo(), 1);
}

// Delete removes the current row from both the buffer and the table. Deleting the last of three
// rows leaves the cursor on the new last row, 2009002; deleting the first moves it to the next
// row, again 2009002. Delete on an empty set throws UserError.
void TestDataset::deleteRemovesRowAndMovesCursor()
{
    Fixture f;
    letters(f, 3);
    TADOClass q;
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    q.Query->Last();
    q.Query->Delete();
    QCOMPARE(q.Query->RecordCount(), 2);
    QCOMPARE(q.Query->AsInteger("RefNumber"), 2009002);
    q.Query->First();
    q.Query->Delete();
    QCOMPARE(q.Query->AsInteger("RefNumber"), 2009002);
    q.Query->Delete();
    QVERIFY(q.Query->IsEmpty());
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 0);
    QVERIFY_THROWS_EXCEPTION(UserError, q.Query->Delete());
}

void TestDataset::signalsFollowChanges()
{
    Fixture f;
    letters(f, 2);
    TADOClass q;
    Dataset &d = *q.Query;
    // The spies are attached before OpenSQL so that the reset caused by opening is counted.
    QSignalSpy reset(&d, &Dataset::reset), inserted(&d, &Dataset::rowInserted), updated(&d, &Dataset::rowUpdated),
        removed(&d, &Dataset::rowRemoved), current(&d, &Dataset::currentChanged);
    q.OpenSQL("Select * From R_RefList");
    QCOMPARE(reset.count(), 1);
    d.Append();
    QCOMPARE(inserted.count(), 1);
    // The first argument is 2, the position after the two existing rows, so positions count from
    // zero.
    QCOMPARE(inserted[0][0].toInt(), 2);
    d.SetField("CountCost", 4);
    d.Post();
    // Only a lower bound is asserted for rowUpdated, so only its last emission is inspected.
    QVERIFY(updated.count() >= 2);
    // The old values travel with the change, for running totals.
    const QVariantList before = updated.last()[1].toList();
    // The second argument of that emission is indexed by FieldIndex, and its CountCost entry
    // already holds the 4 set before Post.
    QCOMPARE(before[d.FieldIndex("CountCost")].toInt(), 4);
    // Cleared so that only the move caused by First is counted.
    current.clear();
    d.First();
    QCOMPARE(current.count(), 1);
    d.Delete();
    QCOMPARE(removed.count(), 1);
    // Close emits reset a second time.
    q.Query->Close();
    QCOMPARE(reset.count(), 2);
}

// The select omits the key column, so Post cannot address the row and throws UserError; the table
// keeps A1.
void TestDataset::columnListWithoutKeyCannotWrite()
{
    Fixture f;
    f.insert("B_BidList", {{"ItemID", 1}, {"GcCode", "A1"}});
    TADOClass q;
    q.OpenSQL("Select GcCode,ProjectName From B_BidList Where ItemID=?", {1});
    QCOMPARE(q.Query->RecordCount(), 1);
    q.Query->Edit();
    q.Query->SetField("GcCode", "B2");
    QVERIFY_THROWS_EXCEPTION(UserError, q.Query->Post());
    QCOMPARE(f.scalar("SELECT GcCode FROM B_BidList").toString(), QString("A1"));
}

void TestDataset::sameRowsInTheSameOrderOnBothStorages()
{
    Fixture f;
    // Six names under ItemID 1, including mixed case, a backslash, a percent sign and an empty
    // string, plus one row with no name.
    for (const char *name : {"abc楼", "ABC厂", "a\\bc", "a%c", "其他", ""})
        f.insert("R_RefList", {{"ItemID", 1}, {"ProjectName", QString::fromUtf8(name)}});
    f.insert("R_RefList", {{"ItemID", 1}}); // no name at all
    // A server moves a changed row to the end of its table; the rows still come in key order.
    f.exec("UPDATE R_RefList SET Memo='x' WHERE ProjectName=?", {"abc楼"});
    TADOClass q;
    // Walks the whole set from First and writes "<null>" for a null ProjectName, so null and empty
    // text stay distinct.
    const auto names = [&] {
        QStringList out;
        for (q.Query->First(); !q.Query->Eof(); q.Query->Next())
            out << (q.Query->IsNull("ProjectName") ? "<null>" : q.Query->AsString("ProjectName"));
        return out;
    };
    // A plain Select with no Order By is expected in insertion order, even after the UPDATE above.
    q.OpenSQL("Select * From R_RefList");
    QCOMPARE(names(), (QStringList{"abc楼", "ABC厂", "a\\bc", "a%c", "其他", "", "<null>"}));
    // A search ignores the case of ASCII letters; '%' is a wildcard, a backslash only itself.
    const QString search = "Select * From R_RefList where ItemID=? and " + Dialect::like("ProjectName");
    // "a%c" matches both "a\\bc" and "a%c", so '%' in a pattern is never taken literally.
    const QList<std::pair<QString, QStringList>> searches = {
        {"%abc%", {"abc楼", "ABC厂"}}, {"%\\b%", {"a\\bc"}}, {"a%c", {"a\\bc", "a%c"}}, {"%楼", {"abc楼"}}};
    for (const auto &[pattern, expected] : searches) {
        q.OpenSQL(search, {1, pattern});
        QCOMPARE(names(), expected);
    }
    // Missing and empty names first, then by the bytes of the text.
    q.OpenSQL("Select * From R_RefList Where ItemID=? Order By " + Dialect::orderText("ProjectName") + ",ID", {1});
    QCOMPARE(names(), (QStringList{"<null>", "", "ABC厂", "a%c", "a\\bc", "abc楼", "其他"}));
    // A '?' inside quoted text is text, not a value to bind.
    q.OpenSQL("Select * From R_RefList Where ProjectName<>'?' and ItemID=? and ProjectName=?", {1, "其他"});
    // Only the two ? placeholders outside quotes take the values 1 and the name.
    QCOMPARE(names(), QStringList{"其他"});
}

QTEST_MAIN(TestDataset)
#include "test_dataset.moc"
