/*
 * Observes one dataset at a time and re-emits its events as Qt signals for the controls. Actions
 * and questions go to the window's handlers where these are set, and to message boxes otherwise.
 */
#include "widgets/data_source.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace widgets {

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

// Takes this observer off the dataset, which would otherwise keep a pointer to a destroyed object.
// The dataset must still exist here, or have been detached before.
TDataSource::~TDataSource() { SetDataSet(nullptr); }

// The pointer is changed before the signal goes out, so a slot that calls DataSet() sees the new
// dataset. Setting the same one again signals nothing.
void TDataSource::SetDataSet(db::TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveObserver(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddObserver(this);
    emit dataSetChanged();
}

void TDataSource::RunAction(const std::function<void()>& action) const {
    if (Run) {
        Run(action);
        return;
    }
    QString message;
    try {
        action();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // A silent abort is the window's own business; a bare control just shows the message.
    if (message != QLatin1String("Operation aborted"))
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

bool TDataSource::Ask(const QString& question) const {
    if (Confirm) return Confirm(question);
    return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void TDataSource::UpdateRecord() { emit updateRecordRequested(); }

void TDataSource::dataSetEvent(db::TDataSet&, db::DataEvent event) { emit dataEvent(event); }

}  // namespace widgets
