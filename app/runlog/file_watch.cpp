/*
 * Watches the files that exist and the folders of all named ones, and after a burst of notices
 * renews the watches before it emits changed().
 */
#include "app/runlog/file_watch.h"

#include <QFileInfo>

namespace tav::runlog {

FileWatch::FileWatch(std::vector<std::string> files, QObject* parent)
    : QObject(parent), files_(std::move(files)) {
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(0);
    connect(&coalesce_, &QTimer::timeout, this, [this] {
        rewatch();
        emit changed();
    });
    // Starting a running timer restarts it, so notices that come before the event loop fires it
    // merge into one.
    auto notice = [this] { coalesce_.start(); };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, notice);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, notice);
    rewatch();
}

void FileWatch::rewatch() {
    QStringList wanted;
    for (const std::string& file : files_) {
        if (file.empty()) continue;
        const QString path = QString::fromStdString(file);
        const QString folder = QFileInfo(path).absolutePath();
        // The folder is watched even while the file is absent, which is how its creation gets
        // noticed.
        if (!wanted.contains(folder)) wanted << folder;
        if (QFileInfo::exists(path)) wanted << path;
    }
    const QStringList watched = watcher_.files() + watcher_.directories();
    QStringList missing;
    for (const QString& path : wanted)
        if (!watched.contains(path)) missing << path;
    if (!missing.isEmpty()) watcher_.addPaths(missing);
}

}  // namespace tav::runlog
