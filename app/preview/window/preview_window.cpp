/*
 * Builds a modal dialog around a finished preview: the program's path and a summary on top, the
 * rows in a table below, and buttons for copying, help and closing. The static entry point makes
 * the preview and the caption, then keeps the window on the stack until its event loop returns.
 * The constructor takes what the labels need from the preview before handing it to the table
 * model, which owns it from then on. Shortcut, context menu and button all copy through one
 * method, which takes the selection from the table and the text from the model.
 */
#include "app/preview/window/preview_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/core/help.h"
#include "app/preview/window/preview_model.h"
#include "app/ui/colours.h"
#include "app/ui/window_keys.h"
#include "platform/platform.h"

namespace tav {

namespace {
constexpr char kHelpTopic[] = "PREVIEW";
constexpr int kMaximumColumnWidth = 360;
}  // namespace

PreviewWindow::PreviewWindow(Preview preview, const QString& caption, HelpViewer& help,
                             QWidget* parent)
    : QDialog(parent, dialog_window_flags()) {
    setObjectName("PreviewWindow");
    // The lambda holds a reference, so the help viewer must outlive this window.
    add_help_key(*this, [&help] { help_jump(help, kHelpTopic); });
    setWindowTitle(QCoreApplication::translate("Preview", "プレビュー - %1").arg(caption));
    resize(760, 480);

    // Worked out while the parameter still holds its data; it is moved into the model further
    // down.
    const bool warn = !preview.program_found || preview.engine_failed || preview.failed_count > 0;
    auto* program = new QLabel(QCoreApplication::translate("Preview", "実行ファイル: %1")
                                   .arg(QString::fromStdString(platform::utf8(preview.program))),
                               this);
    program->setObjectName("Program");
    program->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_ = new QLabel(preview_summary(preview).join('\n'), this);
    summary_->setObjectName("Summary");
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (warn) {
        QPalette palette = summary_->palette();
        palette.setColor(QPalette::WindowText, warning_text(palette));
        summary_->setPalette(palette);
    }

    // From here on the rows are read through model_->preview(), as the parameter has been moved
    // from.
    model_ = new PreviewModel(std::move(preview), this);
    table_ = new QTableView(this);
    table_->setObjectName("Rows");
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // A marked row's note runs across the argument columns.
    for (int row = 0; row < model_->rowCount(); ++row) {
        const auto kind = model_->preview().rows[static_cast<std::size_t>(row)].kind;
        // With 5 columns the note spans 3. A span of 1 is skipped, since a single cell needs none
        // and Qt warns about it.
        if (kind != PreviewRow::Kind::File && model_->note_span() > 1)
            table_->setSpan(row, PreviewModel::kFirstArgumentColumn, 1, model_->note_span());
    }
    // Widths from the first rows only: measuring a thousand rows would slow the opening.
    table_->horizontalHeader()->setResizeContentsPrecision(50);
    table_->resizeColumnsToContents();
    // A column measured at 500 pixels is cut to 360, while one of 90 keeps its width.
    for (int column = 0; column < model_->columnCount(); ++column)
        table_->setColumnWidth(column, std::min(table_->columnWidth(column), kMaximumColumnWidth));
    // Set after the cap, so the last column may still grow past it to fill the table.
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* copy = new QAction(QCoreApplication::translate("Preview", "コピー(&C)"), this);
    copy->setShortcut(QKeySequence::Copy);
    // Works only while the table or a child of it has the focus, so the labels' selectable text
    // keeps its own copy key.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &PreviewWindow::copy_selection);
    table_->addAction(copy);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* buttons = new QDialogButtonBox(this);
    auto* copy_button = buttons->addButton(QCoreApplication::translate("Preview", "コピー(&C)"),
                                           QDialogButtonBox::ActionRole);
    copy_button->setObjectName("Copy");
    copy_button->setToolTip(
        QCoreApplication::translate("Preview", "選んだ行をクリップボードに写します"));
    connect(copy_button, &QPushButton::clicked, this, &PreviewWindow::copy_selection);
    auto* help_button = buttons->addButton(QCoreApplication::translate("Preview", "ヘルプ(&H)"),
                                           QDialogButtonBox::HelpRole);
    help_button->setObjectName("Help");
    connect(help_button, &QPushButton::clicked, this, [&help] { help_jump(help, kHelpTopic); });
    auto* close_button = buttons->addButton(QCoreApplication::translate("Preview", "閉じる(&X)"),
                                            QDialogButtonBox::RejectRole);
    close_button->setObjectName("Close");
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(program);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
}

void PreviewWindow::copy_selection() {
    QModelIndexList cells = table_->selectionModel()->selectedIndexes();
    // With nothing selected the clipboard keeps what it held.
    if (cells.isEmpty()) return;
    QApplication::clipboard()->setText(model_->text_of(cells));
}

void PreviewWindow::show_preview(const AppSettings& settings, HelpViewer& help,
                                 const DataSetRecord& record, QWidget* parent) {
    // The title goes in last, so a "%1" inside it stays as typed: number 7 and title "a%1" give "7
    // a%1".
    const QString caption =
        QStringLiteral("%1 %2")
            .arg(record.number)
            .arg(QString::fromStdString(platform::utf8(field_text(record.title))));
    PreviewWindow window(make_preview(settings, record), caption, help, parent);
    window.exec();
}

}  // namespace tav
