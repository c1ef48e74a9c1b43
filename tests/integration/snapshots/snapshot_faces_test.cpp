// Snapshots of a frame of eight real faces: the descriptors equal the prediction workers' for the
// same frame and faces, and the user-interface thread stays free while they are described: its
// 30 ms timer keeps ticking, and handing the faces over and taking the snapshots in are short.

#include "app/snapshots/snapshot_describer.h"
#include "app/ui/main_window/snapshot_page.h"
#include "tests/support/enrol_folders.h"
#include "tests/support/face_pictures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Eight faces of four people in a 1280x720 frame.
cv::Mat EightFaces() {
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(110, 120, 130));
    const std::vector<testsupport::JohnsPerson> people = testsupport::JohnsPeople();
    EXPECT_GE(people.size(), 4u);
    for (int i = 0; i < 8 && people.size() >= 4; ++i) {
        const testsupport::JohnsPerson& person = people[size_t(i % 4)];
        const cv::Mat face = testsupport::EnrolPicture(person.pictures[size_t(i / 4 + 1)]);
        face.copyTo(frame(cv::Rect(40 + (i % 4) * 300, 60 + (i / 4) * 300, face.cols, face.rows)));
    }
    return frame;
}

TEST(SnapshotFaces, EightFacesAreDescribedAsTheWorkersDoWhileTheTimerKeepsTicking) {
    recognition::FaceModels* models = testsupport::SharedFaceModels();
    ASSERT_NE(models, nullptr);
    const cv::Mat frame = EightFaces();
    const std::vector<recognition::FrameFace> faces = models->DetectFaces(frame, 8);
    ASSERT_EQ(faces.size(), 8u);

    shell::Journal journal;
    snapshots::SnapshotDescriber describer(models->MakeDescriber());
    settings::SettingsHub hub;
    ui::SnapshotPage page(&describer, journal, hub);
    page.resize(700, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // Measures how long the page takes the snapshots in.
    qint64 receivingNs = -1;
    describer.SetReceiver([&](std::vector<snapshots::SnapshotRecord> records) {
        QElapsedTimer receiving;
        receiving.start();
        page.AddSnapshots(std::move(records));
        receivingNs = receiving.nsecsElapsed();
    });

    // The viewport's timer, standing in: the longest gap between two of its ticks.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    tick.start(30);
    sinceTick.start();
    QTest::qWait(200);
    longestGapMs = 0;

    // Twice: the first copy of a frame this size also pays for fresh memory.
    for (int round = 1; round <= 2; ++round) {
        QElapsedTimer handing;
        handing.start();
        describer.Describe(frame, faces);
        const qint64 handingNs = handing.nsecsElapsed();
        EXPECT_EQ(page.HeldCount(), 8 * round);
        QElapsedTimer describing;
        describing.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.List().Count() == 8 * round; }, 60000));
        const qint64 describingMs = describing.elapsed();
        QTest::qWait(60);
        std::printf(
            "eight faces, round %d: user-interface thread %.2f ms to hand over, %.2f ms to take in; "
            "described in %lld ms; longest gap between 30 ms ticks %lld ms\n",
            round, double(handingNs) / 1e6, double(receivingNs) / 1e6, static_cast<long long>(describingMs),
            static_cast<long long>(longestGapMs));
        EXPECT_LT(handingNs, 30'000'000);
        EXPECT_LT(receivingNs, 30'000'000);
        // No tick is late by more than one tick.
        EXPECT_LE(longestGapMs, 60);
        longestGapMs = 0;
    }
    tick.stop();

    // The workers' own describer gives the same descriptor and chip for each face.
    std::unique_ptr<recognition::FaceDescriber> workers = models->MakeDescriber();
    for (size_t i = 0; i < faces.size(); ++i) {
        const std::optional<recognition::DescribedFace> expected = workers->Describe(frame, faces[i]);
        ASSERT_TRUE(expected);
        const snapshots::SnapshotRecord& got = page.List().Items()[i];
        EXPECT_EQ(got.descriptor, expected->descriptor) << i;
        EXPECT_EQ(cv::norm(got.chip, expected->chip, cv::NORM_INF), 0.0) << i;
        EXPECT_EQ(got.thumbnail.size(), QSize(150, 150));
    }
}

}  // namespace
