#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Keeps the number of running copies of one program file within a limit.
//
// The shared record is a set of lock files named after the program file's path: one slot file per
// admitted copy, held with flock() so that the kernel gives the slot back when the copy ends, also
// when it is killed, and one file naming the activation channel of the copy admitted last. A
// separate lock serialises the check, so two copies started at once are never both admitted.

// What a refused start hands to the running copy so that the desktop lets that copy take the focus:
// the token of the user's action that started it, as the launcher passed it on. Either may be empty.
struct ActivationToken
{
    QString wayland; // XDG_ACTIVATION_TOKEN, for xdg-activation
    QString x11;     // DESKTOP_STARTUP_ID, the startup notification id

    bool isEmpty() const { return wayland.isEmpty() && x11.isEmpty(); }
};

// The launcher's tokens in this process's environment. Read before the application object is made:
// Qt's X11 platform takes DESKTOP_STARTUP_ID out of the environment as it starts.
ActivationToken ActivationTokenFromEnvironment();

// This copy's activation channel: a local (Unix domain) stream socket that brings the main window
// forward when a refused copy asks for it, one request line per connection, from a process of the
// same user only. Its path is what the record stores in place of a window handle; empty when the
// socket could not be made, and then no refused copy can ask. The socket is closed and its file
// removed when the object goes.
class InstanceActivationServer final : public QObject
{
    Q_OBJECT
public:
    explicit InstanceActivationServer(QObject *parent = nullptr);
    ~InstanceActivationServer() override;
    Q_DISABLE_COPY_MOVE(InstanceActivationServer)

    QString name() const { return m_name; }

signals:
    // token: what the refused copy was started with; its values are checked, never longer than
    // MaxActivationTokenLength, and empty when a copy sent none or one that was not sound.
    void activationRequested(const ActivationToken &token);

private:
    class Listener;
    std::unique_ptr<Listener> m_listener;
    QString m_name;
};

// The longest token value passed on; desktops' tokens are a few dozen characters.
constexpr int MaxActivationTokenLength = 512;

// Returns false when this copy is admitted (and counted until it ends), true when the limit is
// reached: the copy admitted last has then been asked to come forward, and handed the token. Throws
// AppError when the record cannot be made.
bool CheckPreviousInstance(const QString &WindowHandle, int MaxInstances,
                           const QString &programPath = QString(), const ActivationToken &token = {});

// The number of admitted copies of the program at programPath that are still running.
int RunningInstanceCount(const QString &programPath);

// The directory that holds the records and the activation sockets: "instances" in the user's private
// state directory, or $NOSOLEX_INSTANCE_DIR (held to the same rules) for tests.
QString InstanceRecordDirectory();
