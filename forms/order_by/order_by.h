// The sort-order dialog: the available fields on the left, the chosen order on the right, and
// four buttons between them that move entries across.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

class TfrmOrderBy : public QDialog {
public:
    explicit TfrmOrderBy(QWidget* parent = nullptr);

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
