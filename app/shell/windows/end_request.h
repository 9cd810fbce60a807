// Ends that do not come from the user: SIGTERM, SIGHUP and the session manager's request to
// end. Each is taken as a close request that nobody has to answer: a run in progress is
// stopped as by the stop command, open boxes and dialogs are dismissed (a question counts
// as "No"), later messages go to standard error, and the main window closes as at a normal
// close, saving the settings.
#pragma once

class QWidget;

namespace tav {

struct AppContext;
class RunController;

// Installs the handlers (needs the application). A request that comes before the main
// window is known is carried out once it is.
void install_end_requests();
// From the end on, context's boxes answer unattended (messages on standard error, "No").
void set_end_request_window(AppContext& context, QWidget* main_window, RunController& run);
// Begins such an end now, as a signal does.
void request_end();

}  // namespace tav
