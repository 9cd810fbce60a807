// The data-set editor window: shows one data set, stores it or hands it to a run.
#pragma once

#include <QDialog>

#include "app/store/dataset.h"

namespace tav {

class Tsetdata1_f1 : public QDialog {
    Q_OBJECT
public:
    explicit Tsetdata1_f1(QWidget* parent = nullptr);
    ~Tsetdata1_f1() override;

    // "通常セット(&S)": shown modally in data-set mode.
    void open_data_set_mode();
    // "通常実行": shown modally in run mode; true when it closed through "実行",
    // with chosen filled from the shown fields.
    bool open_run_mode(DataSetRecord& chosen);
};

}  // namespace tav
