#pragma once
#include "ImportStore.h"
#include "SheetFile.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
struct Session;

// Bringing a spreadsheet's rows into the open set of the letter or the bid register: the
// file's columns matched to the fields (by their captions, or as last time), a preview of
// the rows as they will be stored with every refused row and its reason, then all
// accepted rows stored at once. Refused rows can be saved as a CSV to fix and bring again.
class TFrmImport : public QDialog {
    Q_OBJECT
public:
    // header: the index of the file's header row in sheet.
    TFrmImport(Session &session, ImportStore::Register reg, const QString &fileName, const SheetFile::Sheet &sheet,
               int header, QWidget *parent = nullptr);

    // Asks for a file, reads it and shows the window; true when rows were stored.
    static bool run(Session &session, ImportStore::Register reg, QWidget *parent);

    QTableWidget *TblMapping; // one row per column of the file: its caption, the field it goes to
    QCheckBox *ChkSameNames;  // a project name the set holds: added too (else skipped)
    QTableWidget *TblPreview; // the first rows as they will be stored, refused ones marked
    QLabel *LblSummary;
    QPushButton *BtnImport;
    QPushButton *BtnSaveRefused;
    QPushButton *BtnCancel;

    QComboBox *fieldChoice(int fileColumn) const;
    int acceptedCount() const;
    int refusedCount() const;
    void BtnImportClick();
    // Saves the refused rows, with their reasons, to path; false with a message if it fails.
    bool saveRefused(const QString &path);
    // Once rows were stored the window ends accepted, however it is closed.
    void done(int result) override;

private:
    void recheck();
    QList<int> mapping() const;

    Session &m_session;
    ImportStore::Register m_reg;
    int m_setId;
    QString m_fileName;
    QStringList m_header;
    QList<SheetFile::Row> m_rows; // the rows under the header
    QList<ImportRules::RowValues> m_checked;
    ImportStore::SetFacts m_facts;
    bool m_stored = false;
};
