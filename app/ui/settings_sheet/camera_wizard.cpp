#include "app/ui/settings_sheet/camera_wizard.h"

#include "app/camera/camera_list.h"
#include "app/ui/settings_sheet/device_chooser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace ui {

namespace {

constexpr std::chrono::milliseconds kEmptyListNoticeTime{3000};

const QString kPageTitles[] = {QStringLiteral("Параметры камеры"), QStringLiteral("Параметры Web-камеры"),
                               QStringLiteral("Параметры IP-камеры")};

// A letter turned as the picture will be: shows the chosen rotation at a glance.
QPixmap RotationPicture(int rotation) {
    const qreal angles[] = {0, -90, 90, 180};
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.translate(16, 16);
    painter.rotate(angles[rotation]);
    QFont font = painter.font();
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(-16, -16, 32, 32), Qt::AlignCenter, QStringLiteral("F"));
    return picture;
}

QLineEdit* NumberEdit(QWidget* parent, const QString& name, int digits, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setMaxLength(digits);
    edit->setValidator(new QIntValidator(0, 9999, edit));
    return edit;
}

}  // namespace

CameraWizard::CameraWizard(const settings::CameraDescriptor& camera, const settings::CamerasExtParam& limits,
                           CameraDialogServices services, QWidget* parent)
    : QDialog(parent), rules_(camera), limits_(limits), services_(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(BuildGeneralPage());
    pages_->addWidget(BuildWebPage());
    pages_->addWidget(BuildIpPage());
    layout->addWidget(pages_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    back_ = new QPushButton(QStringLiteral("< Назад"), this);
    next_ = new QPushButton(QStringLiteral("Далее >"), this);
    finish_ = new QPushButton(QStringLiteral("Готово"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    back_->setObjectName(QStringLiteral("back"));
    next_->setObjectName(QStringLiteral("next"));
    finish_->setObjectName(QStringLiteral("finish"));
    cancel->setObjectName(QStringLiteral("cancel"));
    for (QPushButton* button : {back_, next_, finish_, cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, [this] {
        rules_.Back();
        Refresh();
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        rules_.Next();
        Refresh();
    });
    connect(finish_, &QPushButton::clicked, this, [this] {
        if (rules_.FinishEnabled()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
}

QWidget* CameraWizard::BuildGeneralPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    auto* name = new QLineEdit(rules_.Name(), page);
    name->setObjectName(QStringLiteral("Name"));
    name->setMaxLength(CameraWizardRules::kNameChars);
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
        rules_.SetName(text);
        Refresh();
    });
    form->addRow(QStringLiteral("Имя:"), name);

    auto* type = new QComboBox(page);
    type->setObjectName(QStringLiteral("Type"));
    type->addItems({QStringLiteral("Web-камера"), QStringLiteral("IP-камера")});
    type->setCurrentIndex(rules_.Kind() == CameraKind::Ip ? 1 : 0);
    connect(type, &QComboBox::currentIndexChanged, this,
            [this](int index) { rules_.SetKind(index == 1 ? CameraKind::Ip : CameraKind::Web); });
    form->addRow(QStringLiteral("Тип:"), type);

    auto* mirroring = new QCheckBox(QStringLiteral("Зеркальное отображение"), page);
    mirroring->setObjectName(QStringLiteral("Mirroring"));
    mirroring->setChecked(rules_.Mirroring());
    connect(mirroring, &QCheckBox::toggled, this, [this](bool on) { rules_.SetMirroring(on); });
    form->addRow(mirroring);

    auto* rotationRow = new QHBoxLayout;
    auto* rotation = new QComboBox(page);
    rotation->setObjectName(QStringLiteral("RotationFlag"));
    rotation->addItems({QStringLiteral("Нет поворота"), QStringLiteral("На 90° влево"), QStringLiteral("На 90° вправо"),
                        QStringLiteral("На 180°")});
    rotation->setCurrentIndex(rules_.Rotation());
    rotationIcon_ = new QLabel(page);
    rotationIcon_->setPixmap(RotationPicture(rules_.Rotation()));
    connect(rotation, &QComboBox::currentIndexChanged, this, [this](int index) {
        rules_.SetRotation(index);
        rotationIcon_->setPixmap(RotationPicture(rules_.Rotation()));
    });
    rotationRow->addWidget(rotation);
    rotationRow->addWidget(rotationIcon_);
    form->addRow(QStringLiteral("Поворот изображения:"), rotationRow);
    return page;
}

QWidget* CameraWizard::BuildWebPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* byNumber = new QRadioButton(QStringLiteral("По номеру устройства в системе"), page);
    auto* byName = new QRadioButton(QStringLiteral("По имени устройства в системе"), page);
    byNumber->setObjectName(QStringLiteral("byNumber"));
    byName->setObjectName(QStringLiteral("byName"));
    auto* group = new QButtonGroup(page);
    group->addButton(byNumber);
    group->addButton(byName);
    (rules_.Choice() == DeviceChoice::ByName ? byName : byNumber)->setChecked(true);
    deviceNumber_ = NumberEdit(page, QStringLiteral("CaptureDeviceNumber"), 1, rules_.DeviceNumberText());
    devicePath_ = new QLineEdit(rules_.DevicePath(), page);
    devicePath_->setObjectName(QStringLiteral("DevicePath"));
    devicePath_->setMaxLength(CameraWizardRules::kDevicePathChars);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(byNumber);
    numberRow->addWidget(deviceNumber_);
    layout->addLayout(numberRow);
    layout->addWidget(byName);
    layout->addWidget(devicePath_);
    connect(byName, &QRadioButton::toggled, this, [this](bool on) {
        rules_.SetDeviceChoice(on ? DeviceChoice::ByName : DeviceChoice::ByNumber);
        Refresh();
    });
    connect(deviceNumber_, &QLineEdit::textChanged, this, [this](const QString& text) {
        rules_.SetDeviceNumberText(text);
        Refresh();
    });
    connect(devicePath_, &QLineEdit::textChanged, this, [this](const QString& text) {
        rules_.SetDevicePath(text);
        Refresh();
    });

    auto* listRow = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("Выбрать из списка..."), page);
    choose->setObjectName(QStringLiteral("chooseDevice"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this] { ChooseFromList(); });
    emptyDeviceList_ = new QLabel(QStringLiteral("Получен пустой список видеоустройств."), page);
    emptyDeviceList_->setObjectName(QStringLiteral("emptyDeviceList"));
    emptyDeviceList_->hide();
    emptyDeviceListTimer_ = new QTimer(this);
    emptyDeviceListTimer_->setSingleShot(true);
    connect(emptyDeviceListTimer_, &QTimer::timeout, emptyDeviceList_, &QLabel::hide);
    listRow->addWidget(choose);
    listRow->addWidget(emptyDeviceList_);
    listRow->addStretch();
    layout->addLayout(listRow);

    auto* sizeForm = new QFormLayout;
    auto* size = new QComboBox(page);
    size->setObjectName(QStringLiteral("PreferredResolution"));
    for (const camera::FrameSizeChoice& choice : camera::kFrameSizeChoices) {
        size->addItem(QString::fromUtf16(choice.text));
    }
    size->setCurrentIndex(rules_.FrameSizeChoice());
    sizeForm->addRow(QStringLiteral("Желаемое разрешение камеры:"), size);
    width_ = NumberEdit(page, QStringLiteral("PreferredResolutionWidth"), CameraWizardRules::kSizeDigits,
                        rules_.WidthText());
    height_ = NumberEdit(page, QStringLiteral("PreferredResolutionHeight"), CameraWizardRules::kSizeDigits,
                         rules_.HeightText());
    sizeForm->addRow(QStringLiteral("Ширина:"), width_);
    sizeForm->addRow(QStringLiteral("Высота:"), height_);
    layout->addLayout(sizeForm);
    connect(size, &QComboBox::currentIndexChanged, this, [this](int index) {
        rules_.SetFrameSizeChoice(index);
        Refresh();
    });
    connect(width_, &QLineEdit::textChanged, this, [this](const QString& text) { rules_.SetWidthText(text); });
    connect(height_, &QLineEdit::textChanged, this, [this](const QString& text) { rules_.SetHeightText(text); });

    AddTestButton(page, layout, QStringLiteral("testWebCamera"));
    return page;
}

void CameraWizard::AddTestButton(QWidget* page, QBoxLayout* layout, const QString& name) {
    auto* test = new QPushButton(QStringLiteral("Проверка..."), page);
    test->setObjectName(name);
    test->setAutoDefault(false);
    test->setEnabled(bool(services_.testStream));
    connect(test, &QPushButton::clicked, this, [this] { TestStream(); });
    layout->addWidget(test, 0, Qt::AlignLeft);
    layout->addStretch();
}

QWidget* CameraWizard::BuildIpPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("URL потока видео:"), page));
    auto* url = new QLineEdit(rules_.Url(), page);
    url->setObjectName(QStringLiteral("Url"));
    url->setMaxLength(CameraWizardRules::kUrlChars);
    connect(url, &QLineEdit::textChanged, this, [this](const QString& text) {
        rules_.SetUrl(text);
        Refresh();
    });
    layout->addWidget(url);
    auto* help = new QLabel(page);
    help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    help->setText(
        QStringLiteral("Задайте URL потока видео в формате:\n"
                       "<протокол>://[логин:пароль@]<хост>[:порт]/<путь к ресурсу>\n"
                       "Например:\n"
                       "http://192.168.0.20/video.mjpg\n"
                       "http://admin:secret@192.168.0.20:8080/videostream.cgi\n"
                       "rtsp://192.168.0.21/live\n"
                       "rtsp://viewer:12345@camera.local:8554/stream1"));
    layout->addWidget(help);
    AddTestButton(page, layout, QStringLiteral("testIpCamera"));
    return page;
}

void CameraWizard::ChooseFromList() {
    std::vector<camera::VideoInputDevice> devices;
    if (!services_.enumerateDevices(&devices) || devices.empty()) {
        emptyDeviceList_->show();
        // Restarted by each press, so a second press keeps the notice its full time.
        emptyDeviceListTimer_->start(kEmptyListNoticeTime);
        return;
    }
    DeviceChooser chooser(devices, rules_.CurrentDeviceRow(devices), this);
    if (chooser.exec() != QDialog::Accepted || chooser.ChosenRow() < 0) {
        return;
    }
    rules_.ChooseDevice(devices[size_t(chooser.ChosenRow())]);
    // Setting the texts feeds the rules the same values again.
    deviceNumber_->setText(rules_.DeviceNumberText());
    devicePath_->setText(rules_.DevicePath());
}

void CameraWizard::TestStream() {
    if (!services_.testStream) {
        return;
    }
    camera::StreamTestParams params;
    params.camera = rules_.Result();
    params.waitConnectionTime = limits_.WaitConnectionTime;
    params.waitNewFrameTime = limits_.WaitNewFrameTime;
    services_.testStream(params, this);
}

void CameraWizard::Refresh() {
    const CameraWizardPage page = rules_.Page();
    pages_->setCurrentIndex(int(page));
    setWindowTitle(kPageTitles[int(page)]);
    back_->setEnabled(rules_.BackEnabled());
    next_->setEnabled(rules_.NextEnabled());
    finish_->setEnabled(rules_.FinishEnabled());
    const bool manualSize = rules_.SizeFieldsEditable();
    width_->setEnabled(manualSize);
    height_->setEnabled(manualSize);
    deviceNumber_->setEnabled(rules_.Choice() == DeviceChoice::ByNumber);
    devicePath_->setEnabled(rules_.Choice() == DeviceChoice::ByName);
}

}  // namespace ui
