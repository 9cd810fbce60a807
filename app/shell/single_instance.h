// One TAV per program folder: the first instance holds a lock and listens on a local socket,
// both in a folder of the user's own; a later start of the same folder asks it to come
// forward, waits for its answer, and ends. When the lock cannot be taken or checked for
// another reason, TAV starts anyway and says why on standard error. Plain sockets under Qt
// Core, so a run without windows pays no more than the lock and a bound socket.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/instance_lock.h"

class QSocketNotifier;
class QTimer;

namespace tav {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // program_folder: the host path of the program's folder, as the host names it.
    explicit SingleInstance(std::string program_folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // 0: go on (the first instance, now listening, or no check was possible). -2: another
    // instance of the folder runs and has answered that it comes forward. -1: another
    // instance runs but could not be reached within the bound (stopped, flooded, or busy
    // without an event loop). -3: another instance runs on another display (other_display()
    // names it) and stays where it is: the two would share one TAV.INI and TAV.DAT, so this
    // start ends. Each refusal writes one line on standard error.
    int16_t check();
    const std::string& other_display() const { return other_display_; }

    // The display the windows are on (from WAYLAND_DISPLAY or DISPLAY); a later start on
    // another one is not brought forward here. Tests set it.
    void set_display(std::string display) { display_ = std::move(display); }
    static std::string current_display();

    // Called in the first instance whenever a later start asks it to come forward. Needs
    // the application's event loop; without one (a run without windows), later starts are
    // not answered and say so.
    std::function<void()> on_come_forward;

    // How long a later start tries to reach the first, and how long the first keeps a
    // connection that has not sent its request.
    static constexpr int kReachMs = 1500;
    static constexpr int kIdleMs = 2000;
    // Connections kept at once; a further one pushes out the oldest.
    static constexpr std::size_t kMaxConnections = 16;

private:
    struct Connection;
    bool listen(std::string& why);
    void serve_one();
    void read_from(Connection* connection);
    void drop(Connection* connection);
    void drop_idle();
    enum class Answer { ComeForward, Elsewhere, None };
    // Asks the first instance and waits for its answer until the bound; its display lands in
    // other_display_ when it is another one.
    Answer ask_to_come_forward();

    std::string folder_;
    std::string display_ = current_display();
    std::string other_display_;
    std::string socket_path_;
    int listener_ = -1;
    QSocketNotifier* listener_notifier_ = nullptr;
    QTimer* idle_timer_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
    InstanceLock lock_;  // held for the life of the first instance
};

}  // namespace tav
