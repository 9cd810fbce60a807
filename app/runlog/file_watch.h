// Tells when any of a few files changes, is made, or is replaced by a rename (a rotated log,
// a file written beside and renamed over): a file system watcher on the files and their
// folders, no polling. Several notices of one change give one changed().
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <string>
#include <vector>

namespace tav::runlog {

class FileWatch : public QObject {
    Q_OBJECT
public:
    // files: host paths; empty ones are left out. None needs to exist yet.
    explicit FileWatch(std::vector<std::string> files, QObject* parent = nullptr);
    // Watches again what exists now (a replaced file is a new one); changed() calls it.
    void rewatch();

signals:
    void changed();

private:
    std::vector<std::string> files_;
    QFileSystemWatcher watcher_;
    QTimer coalesce_;
};

}  // namespace tav::runlog
