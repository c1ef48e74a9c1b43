// The whole program in this process with eight stations subscribed to every event while the
// camera shows eight faces that come and go, one station never reading, and a ninth client
// knocking all the time. Runs 30 s (OSTROVID_MANAGEMENT_LOAD_SECONDS sets another length; the
// soak script bench/management_soak.sh runs it for ten minutes) and prints what it measured.

#include "tests/integration/program/end_to_end_fixture.h"
#include "tests/integration/program/management_station.h"
#include "tests/integration/program/silent_alerts.h"
#include "tests/integration/program/switchable_camera.h"
#include "tests/support/enrol_folders.h"

#include "app/ui/main_window/camera_panel.h"
#include "app/ui/main_window/status_parts.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

using namespace endtoend;
using namespace mgmt_test;

// Threads of this process and its resident memory in KiB.
struct ProcessUse {
    int threads = 0;
    long rssKiB = 0;
};

ProcessUse CurrentUse() {
    ProcessUse use;
    use.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) use.rssKiB = line.mid(6).trimmed().split(' ').front().toLong();
    return use;
}

// Eight faces of four people in a 1280x720 frame.
cv::Mat EightFaces() {
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(110, 120, 130));
    const std::vector<testsupport::JohnsPerson> people = testsupport::JohnsPeople();
    for (int i = 0; i < 8 && people.size() >= 4; ++i) {
        const testsupport::JohnsPerson& person = people[size_t(i % 4)];
        const cv::Mat face = testsupport::EnrolPicture(person.pictures[size_t(i / 4) % person.pictures.size()]);
        face.copyTo(frame(cv::Rect(40 + (i % 4) * 300, 60 + (i / 4) * 300, face.cols, face.rows)));
    }
    return frame;
}

// Times the viewport's ticks from outside the program: a tick starts when the event of the
// viewport's 30 ms timer (the only one of that period) is delivered and ends after the timer's
// last slot, which this clock connects after the viewport's own.
class ViewportTickClock final : public QObject {
public:
    ViewportTickClock() {
        clock_.start();
        qApp->installEventFilter(this);
    }
    ~ViewportTickClock() override { qApp->removeEventFilter(this); }

    // Ticks are kept only while measuring.
    void Measure(bool on) { measuring_ = on; }
    // Forgets the ticks measured so far.
    void Restart() { ticks_.clear(); }
    // The share `fraction` (0 to 1) of the ticks took at most this long, in ms.
    double Percentile(double fraction) const {
        if (ticks_.empty()) return 0.0;
        std::vector<qint64> sorted = ticks_;
        std::sort(sorted.begin(), sorted.end());
        return double(sorted[size_t(fraction * double(sorted.size() - 1))]) / 1e6;
    }
    size_t Count() const { return ticks_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        auto* timer = qobject_cast<QTimer*>(watched);
        if (!timer || timer->interval() != 30) return false;
        if (!viewportTimer_) {
            viewportTimer_ = timer;
            QObject::connect(timer, &QTimer::timeout, this, [this] {
                if (measuring_ && started_ >= 0) ticks_.push_back(clock_.nsecsElapsed() - started_);
                started_ = -1;
            });
        }
        if (timer == viewportTimer_) started_ = clock_.nsecsElapsed();
        return false;
    }

private:
    QElapsedTimer clock_;
    QPointer<QTimer> viewportTimer_;
    qint64 started_ = -1;
    bool measuring_ = false;
    std::vector<qint64> ticks_;
};

int LoadSeconds() {
    const int seconds = qEnvironmentVariableIntValue("OSTROVID_MANAGEMENT_LOAD_SECONDS");
    return seconds > 0 ? seconds : 30;
}

class ManagementLoad : public ProgramFixture {};

TEST_F(ManagementLoad, EightSubscribersAndAKnockingNinthLeaveTheProgramAsItWas) {
    const QString dbFile = env.dir.filePath("data/Vektra/Ostrovid/Ostrovid.db");
    ASSERT_NO_FATAL_FAILURE(EnrollPerson(dbFile));
    const cv::Mat faces = EightFaces();
    const cv::Mat empty(720, 1280, CV_8UC3, cv::Scalar(110, 120, 130));
    testsupport::SwitchableCamera camera;
    ASSERT_TRUE(camera.Listening());
    // Faces come only when every station listens.
    camera.Show(empty);
    const uint16_t tcpPort = FreeSettingsPort(SOCK_STREAM);
    ASSERT_NE(tcpPort, 0);
    {
        platform::RegistryStore store(env.StorePath());
        ASSERT_NO_FATAL_FAILURE(WriteSettings(store, dbFile, camera.Url()));
        WriteManagementSettings(store, tcpPort, FreeSettingsPort(SOCK_DGRAM));
        ASSERT_EQ(store.Save(), 0);
    }

    shell::ProgramObjects objects;
    ASSERT_NO_FATAL_FAILURE(StartServiceAndAttach(objects));
    {
        testsupport::SilentAlerts alerts;
        app::ProgramWindow program(objects, *models, *hub, {&alerts, nullptr, nullptr});
        ASSERT_TRUE(program.Create());
        program.Frame().show();

        ASSERT_TRUE(QTest::qWaitFor([&] { return env.Log().contains(ListeningLine(tcpPort)); }, 10000));
        // The ticks with the faces in view and no station: a first round warms the program up.
        ViewportTickClock ticks;
        for (const bool measured : {false, true}) {
            ticks.Measure(measured);
            camera.Show(faces);
            QTest::qWait(4000);
            ticks.Measure(false);
            camera.Show(empty);
            QTest::qWait(4000);
        }
        const double aloneMedian = ticks.Percentile(0.5);
        const double aloneHighest = ticks.Percentile(1.0);
        const size_t aloneCount = ticks.Count();
        ticks.Restart();

        std::vector<std::unique_ptr<RecordingStation>> readers;
        for (int i = 0; i < 7; ++i) {
            readers.push_back(std::make_unique<RecordingStation>(tcpPort, Keep::EventTypes));
            ASSERT_TRUE(readers.back()->Connected()) << "station " << i;
            ASSERT_TRUE(readers.back()->Send(kSubscribe, Subscription(kPassword, "0x7F", "7", i % 3)));
            ASSERT_TRUE(readers.back()->WaitFor(kSubscribeReply));
        }
        // The eighth never reads what it is sent, from a small receive buffer.
        Station deaf(tcpPort, 4096);
        ASSERT_TRUE(deaf.Connected());
        ASSERT_TRUE(deaf.Send(TextPacket(kSubscribe, Subscription(kPassword, "0x7F", "7", 1))));
        const auto deafSince = std::chrono::steady_clock::now();
        QTest::qWait(2000);
        const ui::StatusParts& status = *program.Frame().CameraPanel()->Status();
        EXPECT_EQ(status.Text(2), QStringLiteral("8 (MAX)"));

        std::atomic<bool> knocking{true};
        std::atomic<int> knocks{0};
        std::atomic<int> admitted{0};
        std::thread ninth([&] {
            while (knocking) {
                Station knocker(tcpPort);
                ++knocks;
                // A connection the system queued on a listener would be answered later; none is.
                // The deaf one is cut off once what it is sent has waited 20 s (the user time-out),
                // and its place is free again then.
                const bool deafMayBeGone = std::chrono::steady_clock::now() - deafSince > 15s;
                if (knocker.Connected() && !knocker.WaitClosed(50ms) && !deafMayBeGone) ++admitted;
                std::this_thread::sleep_for(5ms);
            }
        });

        // Faces in view for 4 s, then none for 4 s; the first round warms the program up (models,
        // workers, pictures) before its use is taken.
        QElapsedTimer run;
        run.start();
        // The allocator's arenas of the many threads keep growing for about 40 s before they level
        // off: a short run only bounds the growth after the first round, a long one expects none
        // in its second half.
        const bool soak = LoadSeconds() >= 300;
        std::optional<ProcessUse> before;
        for (int round = 0; run.elapsed() < LoadSeconds() * 1000; ++round) {
            const ProcessUse now = CurrentUse();
            if (soak ? !before && run.elapsed() >= LoadSeconds() * 500 : round == 1) before = now;
            std::printf("round %d: threads %d, RSS %ld KiB\n", round, now.threads, now.rssKiB);
            ticks.Measure(true);
            camera.Show(faces);
            QTest::qWait(4000);
            ticks.Measure(false);
            camera.Show(empty);
            QTest::qWait(4000);
        }
        ASSERT_TRUE(before);
        knocking = false;
        ninth.join();
        const ProcessUse after = CurrentUse();

        // Every reader heard every event of the faces, in the same order (camera-state events
        // depend on when each one subscribed).
        auto types = [](const RecordingStation& station) {
            QStringList list = station.EventTypes();
            list.removeAll(QStringLiteral("1"));
            return list;
        };
        const QStringList first = types(*readers.front());
        EXPECT_GE(first.count(QStringLiteral("2")), 8);
        EXPECT_GE(first.count(QStringLiteral("7")), 8);
        for (const auto& reader : readers)
            EXPECT_EQ(types(*reader), first)
                << types(*reader).join(u' ').toStdString() << " | " << first.join(u' ').toStdString();
        EXPECT_EQ(admitted.load(), 0);
        EXPECT_LE(after.threads, before->threads);
        EXPECT_LT(after.rssKiB - before->rssKiB, (soak ? 8 : 128) * 1024);
        // The stations cost the viewport nothing it would notice; a tick held by a station (a
        // broadcast waiting for room in the deaf one's queue) would last until keep-alive ends it.
        std::printf(
            "viewport tick with eight faces: alone median %.1f ms, highest %.1f ms (%zu ticks); "
            "with the stations median %.1f ms, 95th percentile %.1f ms, highest %.1f ms (%zu ticks)\n",
            aloneMedian, aloneHighest, aloneCount, ticks.Percentile(0.5), ticks.Percentile(0.95), ticks.Percentile(1.0),
            ticks.Count());
        EXPECT_LE(ticks.Percentile(0.5), aloneMedian * 1.5 + 10.0);
        EXPECT_LT(ticks.Percentile(1.0), std::max(2000.0, aloneHighest * 2));
        std::printf("%d s: %lld events to each of 7 readers, %d knocks refused; threads %d -> %d; RSS %ld -> %ld KiB\n",
                    LoadSeconds(), static_cast<long long>(first.size()), knocks.load(), before->threads, after.threads,
                    before->rssKiB, after.rssKiB);

        // The deaf station leaves: the listener opens again at once for the ninth.
        deaf.Close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                Station late(tcpPort);
                return late.Connected() && !late.WaitClosed(100ms);
            },
            5000));
        program.Frame().close();
    }
    settings::SetProgramChannel(nullptr);
    objects.Close();
}

}  // namespace
