/*
 * Checks that Login takes the user already logged into the ERP program, which it asks over a Unix
 * socket in the runtime folder. When that answer is missing, malformed, unknown or comes from
 * another uid, the login dialog is shown instead. FakeErpProgram binds the socket the client looks
 * for, reads one newline-ended request per connection on its own thread and writes back the mapped
 * answer. The fixture points XDG_RUNTIME_DIR at a temporary folder and shortens the link's
 * timeout, so unanswered requests end quickly.
 */
#include "console/core/base/ConsoleCore.h"
#include "console/support/LoginFixture.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/start/frmLogin.h"
#include "platform/ErpSession.h"
#include "platform/SingleInstance.h"

#include <QByteArray>
#include <QDir>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The ERP program's side of the socket, on a thread of its own: the client waits synchronously.
// A request without an entry in the answers is heard and never answered.
class FakeErpProgram {
public:
    FakeErpProgram(const QString& Path, std::map<std::string, std::string> Answers, bool Listen = true)
        : m_path(Path.toStdString()), m_answers(std::move(Answers))
    {
        m_listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address is zeroed first and at most one byte less than sun_path is copied, so the
        // path always ends in a zero byte.
        m_path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            throw std::runtime_error("bind " + m_path);
        if (!Listen)
            return; // a socket file nobody listens on: the program ended without cleaning up
        listen(m_listener, 8);
        // The pipe lets the destructor wake Serve out of poll. The thread starts last, once every
        // member it reads is set.
        if (pipe(m_stop) != 0)
            throw std::runtime_error("pipe");
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeErpProgram()
    {
        // Only a listening instance has a thread and a pipe. One byte on the pipe makes
        // WaitReadable report stop, and the join comes before anything Serve uses is closed;
        // unlinking then removes the socket file so the next case starts without one.
        if (m_thread.joinable()) {
            const char c = 0;
            (void)!write(m_stop[1], &c, 1);
            m_thread.join();
            close(m_stop[0]);
            close(m_stop[1]);
        }
        for (int fd : m_held)
            close(fd);
        close(m_listener);
        unlink(m_path.c_str());
    }
    std::vector<std::string> Requests()
    {
        // Serve appends from its own thread, so the list is copied out under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    std::string m_path;
    std::map<std::string, std::string> m_answers;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    // Connections whose request had no answer, kept open so the client waits until its timeout.
    // Only the serving thread touches this list until the join.
    std::vector<int> m_held;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;

    // false: told to stop
    bool WaitReadable(int fd)
    {
        // Waits without a limit on both descriptors; when the stop pipe is readable the result is
        // false even if fd is readable too.
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        poll(fds, 2, -1);
        return (fds[1].revents & POLLIN) == 0;
    }
    void Serve()
    {
        while (WaitReadable(m_listener)) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string line;
            char c = 0;
            bool stopped = false;
            // Each byte is read only after a poll, so a client that connects and sends nothing
            // cannot block shutdown. The loop ends on stop, end of stream or the newline, which is
            // not kept.
            while (!(stopped = !WaitReadable(fd)) && read(fd, &c, 1) == 1 && c != '\n')
                line += c;
            if (stopped) {
                close(fd);
                return;
            }
            if (c != '\n') { // a probe that only connects
                close(fd);
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Recorded before answering, so requests that get no answer still show up in
                // Requests.
                m_requests.push_back(line);
            }
            const auto it = m_answers.find(line);
            if (it == m_answers.end()) {
                m_held.push_back(fd); // silent: keeps the connection open
                continue;
            }
            (void)!write(fd, it->second.data(), it->second.size());
            close(fd);
        }
    }
};

class SingleSignOnTest : public LoginTest {
protected:
    testsupport::TempDir runtime;
    QByteArray savedRuntime;

    void SetUp() override
    {
        LoginTest::SetUp();
        // Saved here and put back in TearDown, so later tests see the original runtime folder.
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        dm->ErpLink.TimeoutMs = 200; // the silent program fails fast
    }
    void TearDown() override
    {
        SetModalScript({});
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        LoginTest::TearDown();
    }
    // The path ErpSocketPath is expected to give under the temporary runtime folder.
    QString ErpPath() const { return runtime.path() + QStringLiteral("/Program DURAZOVA - TARNIVEX"); }
};

TEST_F(SingleSignOnTest, SocketOfTheErpProgramInTheRuntimeFolder)
{
    EXPECT_EQ(platform::ErpSocketPath(dm->ErpLink), ErpPath());
}

TEST_F(SingleSignOnTest, LoginFollowsTheErpProgram)
{
    enum Program { None, Stale, Running };
    struct Case {
        const char* name;
        Program program;
        std::map<std::string, std::string> answers;
        bool otherUid;
        bool logged;
    };
    // A user id of 4294967298 is 2^32 + 2: cut to 32 bits it would become the known user 2, so it
    // must be rejected instead.
    const std::vector<Case> cases = {
        {"logged in", Running, {{"LoggedState", "1\n"}, {"LoggedUserId", "2\n"}}, false, true},
        {"answer closed without a line end", Running, {{"LoggedState", "1"}, {"LoggedUserId", "1"}}, false, true},
        {"nobody logged in", Running, {{"LoggedState", "0\n"}, {"LoggedUserId", "2\n"}}, false, false},
        {"no socket", None, {}, false, false},
        {"socket left by an ended program", Stale, {}, false, false},
        {"silent program", Running, {}, false, false},
        {"silent about the user", Running, {{"LoggedState", "1\n"}}, false, false},
        {"garbage state", Running, {{"LoggedState", "tak\n"}, {"LoggedUserId", "2\n"}}, false, false},
        {"garbage user id", Running, {{"LoggedState", "1\n"}, {"LoggedUserId", "ewa\n"}}, false, false},
        {"empty answer", Running, {{"LoggedState", "\n"}, {"LoggedUserId", "2\n"}}, false, false},
        {"unknown user id", Running, {{"LoggedState", "1\n"}, {"LoggedUserId", "77\n"}}, false, false},
        {"user id beyond an integer",
         Running,
         {{"LoggedState", "1\n"}, {"LoggedUserId", "4294967298\n"}},
         false,
         false},
        {"peer of another uid", Running, {{"LoggedState", "1\n"}, {"LoggedUserId", "2\n"}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAppSettingsFile(dir.file("settings.xml"));
        Core().Kod_uzytkownika = 0;
        dm->ErpLink.PeerUid = {};
        if (c.otherUid)
            dm->ErpLink.PeerUid = [](qintptr) { return static_cast<long long>(getuid()) + 1; };
        std::unique_ptr<FakeErpProgram> erp;
        if (c.program != None)
            erp = std::make_unique<FakeErpProgram>(ErpPath(), c.answers, c.program == Running);
        bool shown = false;
        SetModalScript([&](QDialog&) { shown = true; }); // the login dialog left open: rejected

        EXPECT_EQ(Login(), c.logged);
        EXPECT_EQ(shown, !c.logged);
        EXPECT_EQ(AppSettings().IsLogged(), c.logged);
        // Only the case whose answer is exactly "1" with no newline logs in user 1; the other
        // logged-in case gets user 2.
        const bool firstUser = c.answers.count("LoggedUserId") && c.answers.at("LoggedUserId") == "1";
        if (c.logged) {
            EXPECT_EQ(Core().Kod_uzytkownika, firstUser ? 1 : 2);
            EXPECT_EQ(AppSettings().UserName(), firstUser ? QStringLiteral("jan") : QStringLiteral("ewa"));
            // the stored digest, never a plain text
            EXPECT_EQ(AppSettings().Password(),
                      firstUser ? QStringLiteral("tajne") : QStringLiteral("29ECCEE8D35B952E370B57DB9085E927"));
        } else {
            EXPECT_EQ(Core().Kod_uzytkownika, 0);
            EXPECT_TRUE(AppSettings().UserName().isEmpty());
            EXPECT_TRUE(AppSettings().Password().isEmpty());
        }
        EXPECT_TRUE(dialogs.calls.isEmpty()); // failures are logged silently
        EXPECT_TRUE(dialogs.errors.isEmpty());
        // State answers of "0", "tak" or an empty line do not start with '1', so the link stops
        // after the first request.
        if (c.program == Running && !c.otherUid && c.answers.count("LoggedState") &&
            c.answers.at("LoggedState").front() != '1') {
            EXPECT_EQ(erp->Requests(), std::vector<std::string>{"LoggedState"}); // no user asked for
        }
        if (c.otherUid) {
            EXPECT_TRUE(erp->Requests().empty()); // nothing is sent to a stranger
        }
    }
}

} // namespace
