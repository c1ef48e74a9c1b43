#include "app/camera/camera_list.h"
#include "app/camera/cv_stream.h"
#include "app/camera/stream_address.h"
#include "app/camera/video_devices.h"
#include "platform/fixedtext.h"
#include "tests/unit/camera/camera_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <unistd.h>
#include <random>

namespace {

using camera::CameraDescriptor;
using camera::CameraList;

uint16_t PortOf(const char* url) {
    camera::StreamAddress address;
    EXPECT_TRUE(camera::ResolveStreamAddress(QString::fromUtf8(url), &address)) << url;
    return address.port;
}

TEST(StreamAddress, PortComesFromTheUrlOrTheSchemeDefault) {
    EXPECT_EQ(PortOf("rtsp://127.0.0.1/live"), 554);
    EXPECT_EQ(PortOf("RTMP://127.0.0.1/app/stream"), 1935);
    EXPECT_EQ(PortOf("http://127.0.0.1/video.mjpg"), 80);
    EXPECT_EQ(PortOf("https://127.0.0.1/video"), 443);
    EXPECT_EQ(PortOf("rtsp://user:pw@127.0.0.1:8554/live"), 8554);
    EXPECT_EQ(PortOf("udp://127.0.0.1/stream"), 0);
    EXPECT_EQ(PortOf("mms://127.0.0.1:1755/stream"), 1755);
}

TEST(StreamAddress, HostIsLookedUpAndSchemeKept) {
    camera::StreamAddress address;
    ASSERT_TRUE(camera::ResolveStreamAddress("http://adm%69n:p%40ss@localhost:8080/a", &address));
    EXPECT_EQ(address.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(camera::DottedAddress(address.address), "127.0.0.1");
    EXPECT_EQ(address.scheme, camera::kSchemeHttp);
    EXPECT_EQ(platform::FromFixed(address.schemeText), "http");
    EXPECT_EQ(address.port, 8080);

    ASSERT_TRUE(camera::ResolveStreamAddress("rtsp://10.1.2.3/x", &address));
    EXPECT_EQ(camera::DottedAddress(address.address), "10.1.2.3");
    EXPECT_EQ(address.scheme, camera::kSchemeUnknown);
    EXPECT_EQ(platform::FromFixed(address.schemeText), "rtsp");
}

TEST(StreamAddress, UnsplittableOrUnknownHostLeavesZeros) {
    camera::StreamAddress address;
    EXPECT_FALSE(camera::ResolveStreamAddress("", &address));
    EXPECT_FALSE(camera::ResolveStreamAddress("not a url", &address));
    EXPECT_EQ(address.address, 0u);
    EXPECT_EQ(address.port, 0);
    // An empty label fails in the resolver itself: no query leaves the machine.
    EXPECT_TRUE(camera::ResolveStreamAddress("rtsp://camera..invalid/live", &address));
    EXPECT_FALSE(camera::AddressKnown(address.address));
    EXPECT_EQ(address.port, 554);
    EXPECT_FALSE(camera::AddressKnown(0xFFFFFFFFu));
}

// URLs are typed by users and come from stored settings: nothing may crash, and a mask never
// leaks a credential. (Splitting only: random host names must not reach the name servers.)
TEST(StreamAddress, GarbageUrlsAreHandledSafely) {
    std::mt19937 random(20240611);
    const std::string alphabet = "rtsphttp:/@%?#[]:.XY0123456789abc\x01\x7f \xd0\x9f";
    for (int round = 0; round < 3000; ++round) {
        std::string text = round % 3 == 0 ? "rtsp://" : (round % 3 == 1 ? "http://u:secret@" : "");
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const QString url = QString::fromUtf8(text);
        camera::StreamUrlParts parts;
        if (camera::SplitStreamUrl(url, &parts)) {
            EXPECT_FALSE(parts.scheme.isEmpty()) << text;
        }
        const QString masked = camera::MaskedUrl(url);
        EXPECT_LE(masked.size(), 511);
        if (round % 3 == 1 && !masked.isEmpty()) {
            EXPECT_FALSE(masked.contains("secret")) << text;
        }
    }
}

TEST(CameraListTexts, MaskReplacesEachCredentialCharacter) {
    EXPECT_EQ(camera::MaskedUrl("rtsp://admin:123@192.168.1.10:554/stream1?ch=2"),
              "rtsp://XXXXX:YYY@192.168.1.10:554/stream1?ch=2");
    // Counted in decoded characters: "%41" is one character of the user name.
    EXPECT_EQ(camera::MaskedUrl("http://us%41r@cam.local/v.mjpg"), "http://XXXX@cam.local/v.mjpg");
    EXPECT_EQ(camera::MaskedUrl("rtsp://cam.local/live"), "rtsp://cam.local/live");
    EXPECT_EQ(camera::MaskedUrl("http://cam.local/" + QString(600, 'a')), "");
    EXPECT_EQ(camera::MaskedUrl("::"), "");
}

CameraDescriptor WebCamera(const char16_t* name, int number, const QString& path, int width, int height) {
    CameraDescriptor camera = camera::NewCameraDescriptor();
    platform::CopyToFixed(camera.Name, QString::fromUtf16(name));
    camera.Source.Web.CaptureDeviceNumber = number;
    platform::CopyToFixed(camera.Source.Web.DevicePath, path);
    camera.Source.Web.PreferredResolutionWidth = width;
    camera.Source.Web.PreferredResolutionHeight = height;
    return camera;
}

CameraDescriptor IpCamera(const char16_t* name, const QString& url) {
    CameraDescriptor camera{};
    camera.Type = camera::kIpCamera;
    platform::CopyToFixed(camera.Name, QString::fromUtf16(name));
    platform::CopyToFixed(camera.Source.Url, url);
    return camera;
}

TEST(CameraListTexts, ColumnsShowNumberNameAndParameters) {
    CameraList list{};
    ASSERT_TRUE(camera::StoreCamera(list, 0, WebCamera(u"Вход", 2, "", 640, 480)));
    ASSERT_TRUE(camera::StoreCamera(list, 1, WebCamera(u"Склад", -1, "/dev/v4l/by-id/usb-cam", -1, -1)));
    ASSERT_TRUE(camera::StoreCamera(list, 2, IpCamera(u"Двор", "rtsp://admin:123@10.0.0.5/live")));
    EXPECT_EQ(camera::CameraListText(list, 0, 0), "  1");
    EXPECT_EQ(camera::CameraListText(list, 0, 1), "Вход");
    EXPECT_EQ(camera::CameraListText(list, 0, 2), "#2, 640x480");
    EXPECT_EQ(camera::CameraListText(list, 1, 2), "/dev/v4l/by-id/usb-cam");
    EXPECT_EQ(camera::CameraListText(list, 2, 2), "rtsp://XXXXX:YYY@10.0.0.5/live");
    EXPECT_EQ(camera::CameraListIcon(list, 2), camera::kIpCamera);
    EXPECT_EQ(camera::CameraListIcon(list, 0), camera::kWebCamera);
    EXPECT_EQ(camera::CameraListText(list, 3, 0), "  4");
    EXPECT_EQ(camera::CameraListText(list, 3, 1), "");
    EXPECT_EQ(camera::CameraListIcon(list, 3), -1);
}

QString NameAt(const CameraList& list, int slot) { return platform::FromFixed(list.Cameras[slot].Name); }

TEST(CameraListEditing, AddDeleteAndMoveKeepSlotsPacked) {
    CameraList list{};
    EXPECT_FALSE(camera::StoreCamera(list, 1, WebCamera(u"a", 0, "", -1, -1)));  // beyond the first empty slot
    ASSERT_TRUE(camera::StoreCamera(list, 0, WebCamera(u"a", 0, "", -1, -1)));
    ASSERT_TRUE(camera::StoreCamera(list, 1, IpCamera(u"b", "rtsp://h/b")));
    ASSERT_TRUE(camera::StoreCamera(list, 2, WebCamera(u"c", 1, "", -1, -1)));
    EXPECT_EQ(list.Count, 3u);

    // Replacing a camera keeps the count; an IP camera replaced by a web one keeps no URL text.
    ASSERT_TRUE(camera::StoreCamera(list, 1, WebCamera(u"b2", 3, "", -1, -1)));
    EXPECT_EQ(list.Count, 3u);
    EXPECT_EQ(list.Cameras[1].Type, camera::kWebCamera);
    EXPECT_EQ(camera::CameraListText(list, 1, 2), "#3");

    ASSERT_TRUE(camera::DeleteCamera(list, 1));
    EXPECT_EQ(list.Count, 2u);
    EXPECT_EQ(NameAt(list, 1), "c");
    EXPECT_EQ(list.Cameras[2].InUse, 0);
    EXPECT_EQ(NameAt(list, 2), "");
    EXPECT_FALSE(camera::DeleteCamera(list, 2));

    EXPECT_EQ(camera::MoveCameraUp(list, 0), -1);
    EXPECT_EQ(camera::MoveCameraDown(list, 1), -1);
    EXPECT_EQ(camera::MoveCameraDown(list, 0), 1);
    EXPECT_EQ(NameAt(list, 0), "c");
    EXPECT_EQ(NameAt(list, 1), "a");
    EXPECT_EQ(camera::MoveCameraUp(list, 1), 0);
    EXPECT_EQ(NameAt(list, 0), "a");

    CameraList full{};
    for (int i = 0; i < settings::kMaxCameras; ++i)
        ASSERT_TRUE(camera::StoreCamera(full, i, IpCamera(u"x", "rtsp://h")));
    EXPECT_FALSE(camera::CanEditCamera(full, settings::kMaxCameras));
}

TEST(FrameSizeChoices, StoredSizeSelectsItsRow) {
    EXPECT_EQ(camera::FrameSizeChoiceIndex(-1, -1), camera::kFrameSizeAuto);
    EXPECT_EQ(camera::FrameSizeChoiceIndex(0, 480), camera::kFrameSizeAuto);
    EXPECT_EQ(camera::FrameSizeChoiceIndex(800, 600), 4);
    EXPECT_EQ(QString::fromUtf16(camera::kFrameSizeChoices[4].text), "800x600");
    EXPECT_EQ(camera::FrameSizeChoiceIndex(800, 601), camera::kFrameSizeManual);
    EXPECT_EQ(camera::FrameSizeChoiceIndex(2560, 1140), 18);
    for (int i = 2; i < camera::kFrameSizeChoiceCount; ++i) {
        const auto& choice = camera::kFrameSizeChoices[i];
        EXPECT_EQ(QString::fromUtf16(choice.text), QString::asprintf("%dx%d", choice.width, choice.height));
    }
}

// A fake device tree: /sys/class/video4linux/videoN with a name and a device link, and
// /dev/v4l/by-id links, under a temporary root.
class FakeDeviceTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        qputenv("OSTROVID_VIDEODEV_ROOT", root_.path().toUtf8());
    }
    void TearDown() override { qunsetenv("OSTROVID_VIDEODEV_ROOT"); }

    void AddNode(int n, const QString& name, const QString& byId, const QString& busPath) {
        const QString dir = root_.filePath(QString("sys/class/video4linux/video%1").arg(n));
        ASSERT_TRUE(QDir().mkpath(dir));
        if (!name.isNull()) {
            QFile file(dir + "/name");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8() + "\n");
        }
        if (!busPath.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(root_.filePath(busPath.mid(1))));
            ASSERT_EQ(
                symlink(root_.filePath(busPath.mid(1)).toUtf8().constData(), (dir + "/device").toUtf8().constData()),
                0);
        }
        if (!byId.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(root_.filePath("dev/v4l/by-id")));
            const QString link = root_.filePath("dev/v4l/by-id/" + byId);
            ASSERT_EQ(symlink(QString("../../video%1").arg(n).toUtf8().constData(), link.toUtf8().constData()), 0);
        }
    }

    QTemporaryDir root_;
    camera_test::TempLog log_;
};

TEST_F(FakeDeviceTree, DevicesWithoutPathLeaveGapsInTheNumbers) {
    AddNode(0, "Integrated Camera", "usb-Chicony_Integrated_Camera-video-index0", "/sys/devices/pci0/usb1/1-5");
    AddNode(1, "Lost Path", "", "");
    AddNode(2, "HD Pro Webcam C920", "", "/sys/devices/pci0/usb1/1-2");
    AddNode(3, "USB Capture", "usb-Vendor_USB_Capture_SN42-video-index0", "");
    AddNode(10, QString(), "", "/sys/devices/pci0/usb2/2-1");
    std::vector<camera::VideoInputDevice> devices;
    ASSERT_TRUE(camera::EnumVideoInputDevices(&devices));
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].number, 0);
    EXPECT_EQ(devices[0].devicePath, "/dev/v4l/by-id/usb-Chicony_Integrated_Camera-video-index0");
    EXPECT_EQ(devices[1].number, 2);
    EXPECT_EQ(devices[1].friendlyName, "HD Pro Webcam C920");
    EXPECT_EQ(devices[1].devicePath, "/sys/devices/pci0/usb1/1-2");
    EXPECT_EQ(devices[2].number, 3);

    const QString log = log_.Text();
    EXPECT_TRUE(log.contains("Getting Video Input Device List..."));
    EXPECT_TRUE(log.contains("EnumVideoInputDeviceToList(): Examine device 1..."));
    EXPECT_TRUE(
        log.contains("EnumVideoInputDeviceToList(): Can't bind to Properties Storage for device 10. Continue..."));
    EXPECT_TRUE(
        log.contains("EnumVideoInputDeviceToList(): Adding device 2 to list. FriendlyName='HD Pro Webcam C920' "
                     "FullDevicePath='/sys/devices/pci0/usb1/1-2'"));
    EXPECT_FALSE(log.contains("Adding device 1 "));
    EXPECT_TRUE(log.contains("EnumVideoInputDeviceToList() exit."));
}

TEST_F(FakeDeviceTree, WebCameraResolvesByPathPartOrByNumber) {
    AddNode(0, "Integrated Camera", "usb-Chicony_Integrated_Camera-video-index0", "");
    AddNode(1, "HD Pro Webcam C920", "usb-046d_HD_Pro_Webcam_C920_8F2E-video-index0", "");
    CameraDescriptor byPath = WebCamera(u"a", -1, "HD_PRO_webcam_c920", -1, -1);
    ASSERT_TRUE(camera::ResolveWebCamera(&byPath));
    EXPECT_EQ(byPath.Source.Web.CaptureDeviceNumber, 1);

    CameraDescriptor byNumber = WebCamera(u"b", 0, "", -1, -1);
    ASSERT_TRUE(camera::ResolveWebCamera(&byNumber));
    EXPECT_EQ(platform::FromFixed(byNumber.Source.Web.DevicePath),
              "/dev/v4l/by-id/usb-Chicony_Integrated_Camera-video-index0");

    CameraDescriptor missing = WebCamera(u"c", 5, "", -1, -1);
    EXPECT_FALSE(camera::ResolveWebCamera(&missing));
    CameraDescriptor missingPath = WebCamera(u"d", -1, "Logitech", -1, -1);
    EXPECT_FALSE(camera::ResolveWebCamera(&missingPath));
}

TEST_F(FakeDeviceTree, NoDevicesIsAFailure) {
    std::vector<camera::VideoInputDevice> devices{{1, "x", "y"}};
    EXPECT_FALSE(camera::EnumVideoInputDevices(&devices));
    EXPECT_TRUE(devices.empty());
    EXPECT_TRUE(log_.Text().contains("GetCamList: EnumerateDevices return FAILED code."));
}

TEST(OpenDevicePaths, NoDuplicatesAndCaseIgnored) {
    platform::CriticalSectionLock lock(camera::DeviceLock());
    EXPECT_TRUE(camera::AddOpenDevicePath("/dev/v4l/by-id/usb-Cam-video-index0"));
    EXPECT_FALSE(camera::AddOpenDevicePath("/DEV/v4l/BY-ID/usb-cam-video-index0"));
    EXPECT_TRUE(camera::FindOpenDevicePath("/dev/v4l/by-id/USB-CAM-video-index0"));
    EXPECT_EQ(camera::OpenDevicePathCount(), 1);
    camera::RemoveOpenDevicePath("/dev/v4l/by-id/usb-cam-VIDEO-index0");
    EXPECT_EQ(camera::OpenDevicePathCount(), 0);
}

// A web camera already open in this process is not opened again: the open fails and the list
// keeps the one entry of the first owner.
TEST(OpenDevicePaths, PathAlreadyOpenRefusesTheOpen) {
    const QString path = "/dev/v4l/by-id/usb-Test_Cam-video-index0";
    {
        platform::CriticalSectionLock lock(camera::DeviceLock());
        ASSERT_TRUE(camera::AddOpenDevicePath(path));
    }
    camera::CvStream stream;
    stream.deviceNumber = 0;
    platform::CopyToFixed(stream.devicePath, path);
    EXPECT_FALSE(camera::OpenStream(stream));
    camera::CloseStream(stream);
    platform::CriticalSectionLock lock(camera::DeviceLock());
    EXPECT_TRUE(camera::FindOpenDevicePath(path));
    camera::RemoveOpenDevicePath(path);
}

// A 2x3 picture with distinct values shows where every pixel goes.
cv::Mat Transformed(int rotation, int mirroring) {
    const cv::Mat source = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    cv::Mat target;
    camera::TransformFrame(source, rotation, mirroring, target);
    return target;
}

std::vector<uchar> Pixels(const cv::Mat& m) { return std::vector<uchar>(m.begin<uchar>(), m.end<uchar>()); }

TEST(FrameTransform, RotationAndMirroringTable) {
    using V = std::vector<uchar>;
    EXPECT_EQ(Pixels(Transformed(0, 0)), (V{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Pixels(Transformed(0, 1)), (V{3, 2, 1, 6, 5, 4}));
    // 90° to the left: the right column becomes the top row.
    const cv::Mat left = Transformed(1, 0);
    EXPECT_EQ(left.rows, 3);
    EXPECT_EQ(left.cols, 2);
    EXPECT_EQ(Pixels(left), (V{3, 6, 2, 5, 1, 4}));
    EXPECT_EQ(Pixels(Transformed(1, 1)), (V{1, 4, 2, 5, 3, 6}));
    // 90° to the right: the left column, read bottom up, becomes the top row.
    EXPECT_EQ(Pixels(Transformed(2, 0)), (V{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(Pixels(Transformed(2, 1)), (V{6, 3, 5, 2, 4, 1}));
    EXPECT_EQ(Pixels(Transformed(3, 0)), (V{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Pixels(Transformed(3, 1)), (V{4, 5, 6, 1, 2, 3}));
}

TEST(StreamSetUp, SizeWishOnlyWhenBothSidesAreReal) {
    camera::CvStream a;
    camera::SetUpStream(a, WebCamera(u"a", 1, "/p", 0, 0));
    EXPECT_EQ(a.preferredWidth, -1);
    EXPECT_EQ(a.deviceNumber, 1);
    camera::CvStream b;
    CameraDescriptor wide = WebCamera(u"b", 1, "/p", 1280, 720);
    wide.RotationFlag = 7;
    wide.Mirroring = 1;
    camera::SetUpStream(b, wide);
    EXPECT_EQ(b.preferredWidth, 1280);
    EXPECT_EQ(b.preferredHeight, 720);
    EXPECT_EQ(b.rotation, 0);
    EXPECT_EQ(b.mirroring, 1);
    camera::CvStream c;
    camera::SetUpStream(c, IpCamera(u"c", "rtsp://h/x"));
    EXPECT_EQ(platform::FromFixed(c.url), "rtsp://h/x");
}

}  // namespace
