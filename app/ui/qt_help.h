// The help viewer as a window of its own over the bundled help pages.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/help.h"

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace tav {

// The page of a help file's topic (file names compare without case); empty when the file
// or the topic is unknown. context_number 0 with an empty topic is the file's contents.
QUrl help_page(std::string_view file, std::string_view topic, int context_number = 0);

// The keyword index: every keyword with its page, in the order of the index file.
const std::vector<std::pair<QString, QUrl>>& help_keywords();

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Shows page, or a notice naming what could not be found.
    void show_page(const QUrl& page, const QString& missing = {});
    // Shows the keyword field, empty and focused, over the whole index.
    void start_keyword_search();
    // Narrows the keyword list to the keywords that contain text.
    void filter_keywords(const QString& text);
    QTextBrowser* browser() const { return browser_; }

private:
    void open_current_keyword();
    void bring_forward();

    QTextBrowser* browser_ = nullptr;
    QLineEdit* keyword_edit_ = nullptr;
    QListWidget* keyword_list_ = nullptr;
};

class QtHelpViewer final : public HelpViewer {
public:
    QtHelpViewer();
    ~QtHelpViewer() override;
    void jump(std::string_view file, std::string_view topic) override;
    void contents(std::string_view file) override;
    void context_number(std::string_view file, int number) override;
    void keyword_search(std::string_view file) override;
    void help_on_help() override;
    void quit() override;

    // The window while it exists (it is made at the first command).
    HelpWindow* window() const { return window_.get(); }

private:
    HelpWindow& ensure_window();
    void show(const QUrl& page, std::string_view file, std::string_view topic);
    std::unique_ptr<HelpWindow> window_;
};

}  // namespace tav
