// The sort-order dialog: the available fields on the left, the chosen order on the right, and
// four buttons between them that move entries across.
#pragma once

#include <QCoreApplication>
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

class TfrmOrderBy : public QDialog {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TfrmOrderBy)

public:
    explicit TfrmOrderBy(QWidget* parent = nullptr);

    // Adds an entry to a list; the sorted source list files it in alphabetical order (letter
    // case ignored, then by case), the order list appends it.
    static void AddEntry(QListWidget* List, const QString& Text);

    // The buttons' handlers.
    void IncludeBtnClick();  // ">": the selected available fields to the end of the order
    void ExcludeBtnClick();  // "<": the selected order entries back to the available fields
    void IncAllBtnClick();   // ">>"
    void ExcAllBtnClick();   // "<<"

    // Moves the selected entries of List into Items, walking from the last entry to the first.
    void MoveSelected(QListWidget* List, QListWidget* Items);
    // The index of the first selected entry of List, or -1.
    int GetFirstSelection(QListWidget* List) const;
    // Focuses List and selects the entry at Index (-1: the first; past the end: the last).
    void SetItem(QListWidget* List, int Index);
    // ">" and ">>" while there are available fields, "<" and "<<" while there is an order.
    void SetButtons();

    QLabel* SrcLabel = nullptr;
    QLabel* DstLabel = nullptr;
    QListWidget* SrcList = nullptr;  // sorted
    QListWidget* DstList = nullptr;  // in the order the entries arrived: the sort order
    QToolButton* IncludeBtn = nullptr;
    QToolButton* IncAllBtn = nullptr;
    QToolButton* ExcludeBtn = nullptr;
    QToolButton* ExAllBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
