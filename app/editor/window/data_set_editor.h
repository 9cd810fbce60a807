// The data-set editor window: shows one data set, stores it or hands it to a run.
#pragma once

#include <QDialog>
#include <memory>

#include "app/store/dataset.h"

class QLabel;

namespace tav {

struct AppContext;
class DataSetRules;
class FileDialog;

class DataSetEditor : public QDialog {
    Q_OBJECT
public:
    // The data sets, settings, boxes and help of context, which must outlive the window.
    explicit DataSetEditor(AppContext& context, QWidget* parent = nullptr);
    // With a file dialog of the caller's (tests); it must outlive the window.
    DataSetEditor(AppContext& context, FileDialog& dialog, QWidget* parent = nullptr);
    ~DataSetEditor() override;

    // "通常セット(&S)": shown modally in data-set mode.
    void open_data_set_mode();
    // The same, showing data set number first.
    void open_data_set_mode(int number);
    // "通常実行": shown modally in run mode; true when it closed through "実行",
    // with chosen filled from the shown fields.
    bool open_run_mode(DataSetRecord& chosen);

    // The steps of the two commands before the window is shown (the window then loads the
    // data set when it becomes visible).
    void prepare_data_set_mode();
    void prepare_run_mode();

    // The rules behind the window.
    DataSetRules& rules();
    // Puts every value and state of the rules into the controls.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // the Escape key

private:
    struct Ui;
    struct Builder;
    void build();
    // Every report of a change goes to the rules.
    void connect_controls();
    void connect_values();
    void connect_buttons();
    template <class Sender, class Signal, class Action>
    void relay(Sender* sender, Signal signal, Action action);
    void finish(int result);
    // The application's hint handler: shows hint in the hint line.
    void show_hint_line(const QString& hint);

    std::unique_ptr<FileDialog> own_dialog_;
    AppContext& context_;
    std::unique_ptr<DataSetRules> rules_;
    std::unique_ptr<Ui> ui_;
    bool refreshing_ = false;
};

}  // namespace tav
