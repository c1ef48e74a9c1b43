#include "app/ui/main_window/frame_command_bar.h"

#include "app/camera/camera_work.h"
#include "app/ui/kit/icons.h"
#include "app/ui/main_window/camera_chooser.h"
#include "settings/settings_state.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace ui {

namespace {

// Tool tips of the buttons and status-bar help of the menu commands.
const QString kSettingsTip = QStringLiteral("Настройки программы...");
const QString kChooseCameraTip = QStringLiteral("Выбор текущей камеры...");
const QString kStartTip = QStringLiteral("Старт");
const QString kStopTip = QStringLiteral("Стоп");
const QString kFramedFaceTip = QStringLiteral("Обрамление лиц");
const QString kDatabaseTip = QStringLiteral("Смотреть/редактировать информацию в БД...");
const QString kSnapshotTip = QStringLiteral("Снимок лиц на камере");

QAction* AddCommand(QMenu& menu, const QString& text, const QString& tip, const std::function<void()>& handler) {
    QAction* action = menu.addAction(text);
    action->setStatusTip(tip);
    QObject::connect(action, &QAction::triggered, &menu, handler);
    return action;
}

void Show(QAction* action, bool enabled, bool checked) {
    action->setEnabled(enabled);
    if (action->isCheckable()) action->setChecked(checked);
}

void Show(QToolButton* button, bool enabled, bool checked) {
    button->setEnabled(enabled);
    if (button->isCheckable()) button->setChecked(checked);
}

}  // namespace

FrameCommandBar::FrameCommandBar(QMainWindow& window, const settings::SettingsHub& hub,
                                 const FrameCommandHandlers& handlers)
    : hub_(hub) {
    CreateMenu(window, handlers);
    CreateToolbar(window, handlers);
}

void FrameCommandBar::CreateMenu(QMainWindow& window, const FrameCommandHandlers& handlers) {
    QMenuBar* bar = window.menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    commands_.settings = AddCommand(*file, QStringLiteral("&Настройки..."), kSettingsTip, handlers.settings);
    file->addSeparator();
    commands_.exit = AddCommand(*file, QStringLiteral("&Выход\tAlt+F4"), QString(), handlers.exit);

    QMenu* camera = bar->addMenu(QStringLiteral("&Камера"));
    commands_.start = AddCommand(*camera, QStringLiteral("Стар&т"), kStartTip, handlers.start);
    commands_.stop = AddCommand(*camera, QStringLiteral("Сто&п"), kStopTip, handlers.stop);
    camera->addSeparator();
    commands_.framedFace = AddCommand(*camera, QStringLiteral("&Обрамление лиц"), kFramedFaceTip, handlers.framedFace);
    commands_.snapshot = AddCommand(*camera, QStringLiteral("&Снимок"), kSnapshotTip, handlers.snapshot);

    QMenu* database = bar->addMenu(QStringLiteral("&База данных"));
    commands_.database =
        AddCommand(*database, QStringLiteral("&Смотреть/редактировать"), kDatabaseTip, handlers.database);

    QMenu* help = bar->addMenu(QStringLiteral("&Справка"));
    commands_.about = AddCommand(*help, QStringLiteral("&О программе..."), QString(), handlers.about);

    commands_.framedFace->setCheckable(true);
    commands_.snapshot->setCheckable(true);
}

void FrameCommandBar::CreateToolbar(QMainWindow& window, const FrameCommandHandlers& handlers) {
    auto* toolbar = new QToolBar(&window);
    toolbar->setObjectName(QStringLiteral("MainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(48, 48));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->toggleViewAction()->setEnabled(false);
    window.addToolBar(Qt::TopToolBarArea, toolbar);

    cameraMenu_ = new QMenu(&window);
    cameraMenu_->setObjectName(QStringLiteral("CameraChoiceMenu"));

    auto addButton = [toolbar](const char* name, const QString& text, int image, const QString& tip,
                               const std::function<void()>& handler) {
        if (!toolbar->actions().isEmpty()) toolbar->addSeparator();
        auto* button = new QToolButton(toolbar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setIcon(ToolbarIcon(image));
        button->setToolTip(tip);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        toolbar->addWidget(button);
        QObject::connect(button, &QToolButton::clicked, toolbar, handler);
        return button;
    };
    buttons_.chooseCamera =
        addButton("ChooseCameraButton", QStringLiteral("Камера..."), 2, kChooseCameraTip, handlers.chooseCamera);
    buttons_.chooseCamera->setMenu(cameraMenu_);
    buttons_.chooseCamera->setPopupMode(QToolButton::MenuButtonPopup);
    buttons_.start = addButton("StartButton", QStringLiteral("Старт"), 0, kStartTip, handlers.start);
    buttons_.stop = addButton("StopButton", QStringLiteral("Стоп"), 1, kStopTip, handlers.stop);
    buttons_.snapshot = addButton("SnapshotButton", QStringLiteral("Снимок"), 5, kSnapshotTip, handlers.snapshot);
    buttons_.snapshot->setCheckable(true);
    buttons_.database =
        addButton("DatabaseButton", QStringLiteral("База данных..."), 4, kDatabaseTip, handlers.database);
    buttons_.settings = addButton("SettingsButton", QStringLiteral("Настройки..."), 3, kSettingsTip, handlers.settings);
}

ToolbarState FrameCommandBar::Refresh(bool snapshotPending) {
    OSTROVID_ASSERT(owner_.IsCurrent(), "the toolbar is refreshed on the user-interface thread");
    ToolbarInputs in;
    {
        const settings::SettingsSnapshot s = hub_.Snapshot();
        in.cameraCount = int(s->cameraList.Count);
        in.cameraCurrent = CameraIndexValid(s->cameraList, s->CurrentCameraIndex);
        in.databaseConfigured = s->DbConnectionString[0] != 0;
        in.framedFace = s->viewFeatures.FramedFace != 0;
    }
    in.cameraRunning = camera::CameraThreadExists();
    in.snapshotPending = snapshotPending;
    const ToolbarState state = ComputeToolbarState(in);

    Show(buttons_.chooseCamera, state.chooseCamera, false);
    Show(commands_.start, state.start, false);
    Show(buttons_.start, state.start, false);
    Show(commands_.stop, state.stop, false);
    Show(buttons_.stop, state.stop, false);
    Show(commands_.database, state.database, false);
    Show(buttons_.database, state.database, false);
    const bool snapshotEnabled = state.snapshot != SnapshotButton::Disabled;
    const bool snapshotPressed = state.snapshot == SnapshotButton::Pressed;
    Show(commands_.snapshot, snapshotEnabled, snapshotPressed);
    Show(buttons_.snapshot, snapshotEnabled, snapshotPressed);
    commands_.framedFace->setChecked(state.framedFaceChecked);
    return state;
}

}  // namespace ui
