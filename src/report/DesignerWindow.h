#pragma once
#include "ReportTemplate.h"
#include <QDialog>
#include <QList>
#include <functional>

class Report;
class QUndoStack;
class QTreeWidget;
class QFormLayout;
class QWidget;
class QLabel;

namespace rpt {
class DesignCanvas;

// The report designer: bands as strips with their objects; add, move, resize (1 mm
// snap, arrow keys), delete, align; a property panel; undo/redo with one command per
// operation; trees of the variable catalogue and the data sources whose entries drag
// onto the page; preview; save.
class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    explicit DesignerWindow(Report *report, QWidget *parent = nullptr);

    struct Sel {
        int band = -1;
        int object = -1; // -1: the band itself
        bool operator==(const Sel &o) const = default;
    };

    const Template &doc() const { return m_doc; }
    QUndoStack *undoStack() const { return m_undo; }
    QList<Sel> selection() const { return m_sel; }
    void select(const QList<Sel> &sel);

    // Every change goes through here: one undoable command.
    void change(const QString &text, const std::function<void(Template &)> &fn);

    void addBand(BandKind kind);
    void addObject(ObjectKind kind);
    void deleteSelection();
    void moveSelection(double dx, double dy); // mm, snapped to whole mm
    void resizeSelection(double dw, double dh);
    enum Align { AlignLeft, AlignTop, AlignRight, AlignBottom, SameWidth, SameHeight };
    void align(Align a);
    // Inserts an expression: into the selected text object, or as a new text in the band.
    void insertExpression(const QString &expr, int band = -1, double x = 0, double y = 0);
    static QString fieldExpression(const QString &source, const QString &column);

    bool save();
    void preview();
    bool modified() const;
    double canvasScale() const; // canvas pixels per millimetre
    // What a drop of dragged text does at a point of the canvas.
    bool dropAt(const QPoint &canvasPos, const QString &text);
    // Closing asks to save unsaved changes.
    void reject() override;

private:
    friend class DesignCanvas;
    void setDoc(const Template &t); // undo/redo
    void refresh();
    void rebuildProperties();
    void fillTrees();

    Report *m_report;
    Template m_doc;
    QUndoStack *m_undo;
    QList<Sel> m_sel;
    DesignCanvas *m_canvas;
    QTreeWidget *m_tree;
    QWidget *m_props;
    QWidget *m_propPage = nullptr;
    QFormLayout *m_form = nullptr;
    QLabel *m_status;
    bool m_building = false;
    friend class SnapshotCommand;
};

} // namespace rpt
