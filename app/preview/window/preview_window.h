// The preview window: what a run of a data set would start, read-only, with copying.
#pragma once

#include <QDialog>

#include "app/preview/preview.h"

class QLabel;
class QTableView;

namespace tav {

class HelpViewer;
class PreviewModel;

class PreviewWindow final : public QDialog {
    Q_OBJECT
public:
    // caption names the data set (number and title); help shows the window's help page.
    PreviewWindow(Preview preview, const QString& caption, HelpViewer& help,
                  QWidget* parent = nullptr);

    // Makes the preview of record with the settings in use and shows it modally.
    static void show_preview(const AppSettings& settings, HelpViewer& help,
                             const DataSetRecord& record, QWidget* parent);

    QLabel* summary() const { return summary_; }
    QTableView* table() const { return table_; }
    PreviewModel* model() const { return model_; }

    // The selected cells as tab-separated lines onto the clipboard.
    void copy_selection();

private:
    QLabel* summary_;
    QTableView* table_;
    PreviewModel* model_;
};

}  // namespace tav
