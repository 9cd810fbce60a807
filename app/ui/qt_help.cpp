/*
 * Maps the names, topics and numbers of help requests to HTML pages and shows them in one window
 * with a keyword index. QtHelpViewer looks a request up with help_page, creates the HelpWindow on
 * first use and passes it the page. An empty URL means not found all along this path, and
 * show_page turns it into a message. The index comes from keywords.txt in the current language's
 * folder, and the window copies it once, when it is built.
 */
#include "app/ui/qt_help.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>
#include <map>

#include "app/ui/resources.h"

namespace tav {

namespace {

// The folder of the help pages in the language on screen: each translation names its own.
QString help_root() {
    return QCoreApplication::translate("tav::HelpWindow", "qrc:/tav/help/",
                                       "folder of the help pages in this language");
}

QString qt_string(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Plain joining, so a translated folder must keep its final slash: "qrc:/tav/help/" and
// "main.html" give "qrc:/tav/help/main.html".
QUrl page_url(const char* name) { return QUrl(help_root() + name); }

struct Topic {
    const char* file;
    const char* topic;  // empty: the contents
    int number;         // 0: not a context number
    const char* page;
};

// An entry answers only when file, topic and number all match, so TAV.HLP with an empty topic
// leads to main.html for 0 but to menu.html for 5000.
constexpr Topic kTopics[] = {
    {"TAV.HLP", "", 0, "main.html"},
    {"TAV.HLP", "MAIN", 0, "main.html"},
    {"TAV.HLP", "MENU_RUN_NORMAL", 0, "run_normal.html"},
    {"TAV.HLP", "MENU_RUN_LOG", 0, "run_log.html"},
    {"TAV.HLP", "MENU_DATA_SETNORMAL", 0, "data_setnormal.html"},
    {"TAV.HLP", "MENU_SETUP_OPTION", 0, "setup_option.html"},
    {"TAV.HLP", "PREVIEW", 0, "preview.html"},
    {"TAV.HLP", "CHOOSE_FILES", 0, "choose_files.html"},
    {"TAV.HLP", "", 5000, "menu.html"},
    {"ZODUV.HLP", "", 0, "qa.html"},
    {"WINHELP.HLP", "", 0, "usehelp.html"},
};

}  // namespace

// The file name matches in any case, but the topic must match exactly: "tav.hlp" with "MAIN" is
// found, with "main" it is not.
QUrl help_page(std::string_view file, std::string_view topic, int context_number) {
    const QString f = qt_string(file), t = qt_string(topic);
    for (const Topic& entry : kTopics) {
        if (f.compare(entry.file, Qt::CaseInsensitive) == 0 && t == entry.topic &&
            context_number == entry.number)
            return page_url(entry.page);
    }
    return {};
}

const std::vector<std::pair<QString, QUrl>>& help_keywords() {
    // One index for each language's folder, read once.
    static std::map<QString, std::vector<std::pair<QString, QUrl>>> indexes;
    // The translated folder is the cache key, so the first call after a change of language reads
    // that language's index. References handed out earlier stay valid, because a std::map does not
    // move its entries.
    const QString root = help_root();
    auto found = indexes.find(root);
    if (found != indexes.end()) return found->second;
    return indexes[root] = [&root] {
        // The keyword file is a compiled-in resource, so the resources must be registered before
        // it is opened.
        init_resources();
        std::vector<std::pair<QString, QUrl>> list;
        // QFile does not understand qrc: URLs; the path behind a colon names the same resource,
        // here ":/tav/help/keywords.txt".
        QFile file(QChar(':') + QUrl(root + "keywords.txt").path());
        // A folder without a keyword file gives an empty index, which is cached like any other.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return list;
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.isEmpty() || line.startsWith('#')) continue;
            const qsizetype tab = line.indexOf('\t');
            // Skips a line with no tab (-1) or with nothing before it (0).
            if (tab <= 0) continue;
            // A line "Log", tab, "run_log.html" becomes the keyword Log with the full URL of that
            // page.
            list.emplace_back(line.left(tab), page_url(line.mid(tab + 1).trimmed().toUtf8()));
        }
        return list;
    }();
}

// Qt::Window makes this a window of its own even when it has a parent.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    init_resources();
    setObjectName("help_window");
    // An open help window must not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("ＴＡＶ ヘルプ"));
    resize(720, 520);

    auto* contents = new QPushButton(tr("目次(&C)"), this);
    contents->setObjectName("contents_button");
    auto* back = new QPushButton(tr("戻る(&B)"), this);
    back->setObjectName("back_button");
    auto* forward = new QPushButton(tr("進む(&F)"), this);
    forward->setObjectName("forward_button");
    auto* usehelp = new QPushButton(tr("ヘルプの使い方(&U)"), this);
    usehelp->setObjectName("usehelp_button");

    auto* index = new QWidget(this);
    auto* keyword_label = new QLabel(tr("キーワード(&K)"), index);
    keyword_edit_ = new QLineEdit(index);
    keyword_edit_->setObjectName("keyword_edit");
    keyword_label->setBuddy(keyword_edit_);
    keyword_list_ = new QListWidget(index);
    keyword_list_->setObjectName("keyword_list");
    for (const auto& [keyword, page] : help_keywords()) {
        auto* item = new QListWidgetItem(keyword, keyword_list_);
        // The page travels with its item, so open_current_keyword needs no second lookup and the
        // list may be filtered freely.
        item->setData(Qt::UserRole, page);
    }
    auto* index_layout = new QVBoxLayout(index);
    index_layout->setContentsMargins(0, 0, 0, 0);
    index_layout->addWidget(keyword_label);
    index_layout->addWidget(keyword_edit_);
    index_layout->addWidget(keyword_list_);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName("help_browser");
    browser_->setOpenLinks(true);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(index);
    splitter->addWidget(browser_);
    // Extra width goes to the page, while the index keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 540});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(usehelp);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    connect(contents, &QPushButton::clicked, this, [this] { show_page(help_page("TAV.HLP", "")); });
    connect(usehelp, &QPushButton::clicked, this,
            [this] { show_page(help_page("WINHELP.HLP", "")); });
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    // Nothing has been visited yet; from here on the browser's signals switch both buttons.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(keyword_edit_, &QLineEdit::textChanged, this, &HelpWindow::filter_keywords);
    connect(keyword_edit_, &QLineEdit::returnPressed, this, &HelpWindow::open_current_keyword);
    connect(keyword_list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem*) { open_current_keyword(); });
}

// missing is used only when page is empty. Either way the window is brought to the front, so a
// failed request is seen too.
void HelpWindow::show_page(const QUrl& page, const QString& missing) {
    if (page.isEmpty()) {
        // Escaped because the requested name is put into HTML, where a "<" would start a tag.
        browser_->setHtml(
            tr("<h3>トピックが見つかりません</h3><p>%1</p>").arg(missing.toHtmlEscaped()));
    } else {
        browser_->setSource(page);
    }
    bring_forward();
}

void HelpWindow::start_keyword_search() {
    keyword_edit_->clear();
    // clear() emits textChanged only if there was text, so the filter is run directly to be sure
    // that the list is whole and its first entry current.
    filter_keywords({});
    bring_forward();
    keyword_edit_->setFocus();
}

// Hides the entries that do not contain text, ignoring case, and makes the first remaining one
// current, so that Enter opens it. An empty text matches every entry.
void HelpWindow::filter_keywords(const QString& text) {
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < keyword_list_->count(); ++i) {
        QListWidgetItem* item = keyword_list_->item(i);
        const bool match = item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && first == nullptr) first = item;
    }
    // With no match, first is null and no entry stays current.
    keyword_list_->setCurrentItem(first);
}

void HelpWindow::open_current_keyword() {
    QListWidgetItem* item = keyword_list_->currentItem();
    // Enter can arrive while nothing matches; the page on screen then stays.
    if (item == nullptr || item->isHidden()) return;
    browser_->setSource(item->data(Qt::UserRole).toUrl());
}

// Closing the window only hides it, so the same window is shown again here. A minimized one needs
// showNormal(), since show() would leave it minimized.
void HelpWindow::bring_forward() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

QtHelpViewer::QtHelpViewer() = default;
QtHelpViewer::~QtHelpViewer() = default;

// The window lives until quit(), so its page history survives between requests; the next request
// after quit() builds a new one.
HelpWindow& QtHelpViewer::ensure_window() {
    if (!window_) window_ = std::make_unique<HelpWindow>();
    return *window_;
}

// Composes the name for the not-found message, such as "TAV.HLP : PREVIEW", or the file alone when
// topic is empty.
void QtHelpViewer::show(const QUrl& page, std::string_view file, std::string_view topic) {
    QString missing = qt_string(file);
    if (!topic.empty()) missing += " : " + qt_string(topic);
    ensure_window().show_page(page, missing);
}

void QtHelpViewer::jump(std::string_view file, std::string_view topic) {
    show(help_page(file, topic), file, topic);
}

void QtHelpViewer::contents(std::string_view file) { show(help_page(file, ""), file, ""); }

void QtHelpViewer::context_number(std::string_view file, int number) {
    // The number stands in for the topic in the message only; the lookup uses an empty topic.
    show(help_page(file, "", number), file, std::to_string(number));
}

void QtHelpViewer::keyword_search(std::string_view file) {
    HelpWindow& window = ensure_window();
    // Loads the contents only into a browser that has no page yet, so a search leaves the page
    // being read in place.
    if (window.browser()->source().isEmpty()) window.show_page(help_page(file, ""));
    window.start_keyword_search();
}

void QtHelpViewer::help_on_help() { show(help_page("WINHELP.HLP", ""), "WINHELP.HLP", ""); }

void QtHelpViewer::quit() { window_.reset(); }

}  // namespace tav
