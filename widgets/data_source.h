// The link between a dataset and the controls that show it (a grid, a navigator). It watches
// the dataset and passes every event on as a signal, and it holds what the controls share:
// how a failure inside a control's action is reported and how a question is asked.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "db/core/dataset.h"

namespace widgets {

class TDataSource : public QObject, public db::DataSetObserver {
    Q_OBJECT
public:
    // Runs one action of a control; reports what escapes it.
    using Runner = std::function<void(const std::function<void()>&)>;
    // Asks a yes/no question; true for Yes.
    using Asker = std::function<bool(const QString&)>;

    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    db::TDataSet* DataSet() const { return dataSet_; }
    // Watches another dataset (null: none); the controls are told through dataSetChanged.
    void SetDataSet(db::TDataSet* dataSet);

    // Runs a control's action through Run; a failure goes to the runner, never into Qt.
    void RunAction(const std::function<void()>& action) const;
    bool Ask(const QString& question) const;

    // Set by the window: its handler guard and its question dialog. Without them a failure
    // shows in a message box and questions are asked in one.
    Runner Run;
    Asker Confirm;

    // Asks the controls to write what is being typed into the record (before a post).
    void UpdateRecord();

    void dataSetEvent(db::TDataSet& dataSet, db::DataEvent event) override;

signals:
    void dataEvent(db::DataEvent event);
    void dataSetChanged();
    void updateRecordRequested();

private:
    db::TDataSet* dataSet_ = nullptr;
};

}  // namespace widgets
