// One TAV per user: the first instance listens on a local socket named from the application
// title; a later start asks it to come forward and ends.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace tav {

// "ZUD ado dor" with the user id.
QString single_instance_name(const QString& application_title);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& application_title, QObject* parent = nullptr);
    ~SingleInstance() override;

    // 0: this is the first instance and now listens. -2: another instance answered and has
    // been asked to come forward. -1: no other instance answered, but the name cannot be
    // taken either.
    int16_t check();

    // Called in the first instance whenever a later start asks it to come forward.
    std::function<void()> on_come_forward;

private:
    void serve_one();
    bool ask_to_come_forward();
    QString name_;
    QLocalServer* server_ = nullptr;
    std::unique_ptr<QLockFile> lock_;  // held for the life of the first instance
};

}  // namespace tav
