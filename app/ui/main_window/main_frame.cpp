#include "app/ui/main_window/main_frame.h"

#include "app/camera/camera_work.h"
#include "app/recognition/recognized_data_event.h"
#include "app/shell/journal.h"
#include "app/snapshots/snapshot_texts.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/operator_boxes.h"
#include "app/ui/kit/pumped_call.h"
#include "app/ui/kit/queued_call.h"
#include "app/ui/kit/splash_windows.h"
#include "app/ui/kit/split_pane.h"
#include "app/ui/main_window/camera_chooser.h"
#include "app/ui/main_window/camera_panel.h"
#include "app/ui/main_window/event_panel.h"
#include "app/ui/main_window/recognized_page.h"
#include "app/ui/main_window/right_panel.h"
#include "app/ui/main_window/settings_saver.h"
#include "app/ui/main_window/snapshot_page.h"
#include "app/ui/main_window/status_parts.h"
#include "app/ui/main_window/window_title.h"
#include "platform/contract.h"
#include "platform/log.h"
#include "settings/settings_state.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>

namespace ui {

MainFrame::MainFrame(shell::FrameLifecycle& lifecycle, shell::Journal& journal, settings::SettingsHub& hub,
                     MainFrameParts parts)
    : lifecycle_(lifecycle),
      journal_(journal),
      hub_(hub),
      parts_(std::move(parts)),
      saver_(parts_.saver != nullptr ? *parts_.saver : ChannelSettingsSaver()),
      windowValues_(*this, hub_, saver_) {
    setObjectName(QStringLiteral("Vektra:OSTROVID_V2:FRAME"));
    setWindowTitle(MainWindowTitle(PresentationFromEnvironment()));
    setWindowIcon(ToolbarIcon(2));
    setMinimumSize(800, 600);
}

MainFrame::~MainFrame() {
    if (events_ != nullptr) journal_.Attach(nullptr);
    if (parts_.recognizedSink != nullptr) parts_.recognizedSink->SetReceiver(nullptr);
}

const FrameCommands& MainFrame::Commands() const {
    OSTROVID_ASSERT(commandBar_ != nullptr, "the commands exist from the creation on");
    return commandBar_->Commands();
}

const FrameButtons& MainFrame::Buttons() const {
    OSTROVID_ASSERT(commandBar_ != nullptr, "the toolbar exists from the creation on");
    return commandBar_->Buttons();
}

void MainFrame::PostClose() {
    PostCall(this, [this] { close(); });
}

template <typename Change>
void MainFrame::PostModelLoading(Change change) {
    PostCall(this, [this, change] {
        change(modelLoading_);
        ShowModelLoading();
    });
}

void MainFrame::PassStarted(int rememberedPersons) {
    PostModelLoading([rememberedPersons](ModelLoadingState& s) { s.PassStarted(rememberedPersons); });
}

void MainFrame::PersonsTotal(int total) {
    PostModelLoading([total](ModelLoadingState& s) { s.PersonsTotal(total); });
}

void MainFrame::PersonsProgress(int done, int total) {
    PostModelLoading([done, total](ModelLoadingState& s) { s.Progress(done, total); });
}

void MainFrame::ApplyingChanges() {
    PostModelLoading([](ModelLoadingState& s) { s.ApplyingChanges(); });
}

void MainFrame::ModelCount(int models) {
    PostModelLoading([models](ModelLoadingState& s) { s.ModelCount(models); });
}

void MainFrame::ReloadModels() {
    PostModelLoading([this](ModelLoadingState& s) {
        s.ReloadAnnounced();
        if (parts_.wakeDatabaseCheck) parts_.wakeDatabaseCheck();
    });
}

void MainFrame::ModelLoadingDone() {
    PostCall(this, [this] { FinishModelLoading(); });
}

shell::DatabaseState MainFrame::JournalDatabaseState() const {
    return events_ != nullptr ? events_->DatabaseState() : shell::DatabaseState::Unknown;
}

bool MainFrame::Create() {
    windowValues_.PlaceWindow();
    FrameCommandHandlers handlers;
    handlers.settings = [this] { OpenSettings(); };
    handlers.exit = [this] { close(); };
    handlers.start = [this] { StartCamera(); };
    handlers.stop = [this] { StopCamera(); };
    handlers.framedFace = [this] { cameraPanel_->ToggleFramedFace(); };
    handlers.snapshot = [this] { RequestSnapshot(); };
    handlers.database = [this] { OpenDatabase(); };
    handlers.about = [this] { ShowAbout(); };
    handlers.chooseCamera = [this] { chooser_->OfferChoice(); };
    commandBar_ = std::make_unique<FrameCommandBar>(*this, hub_, handlers);
    if (!CreateStatusBar()) return false;
    ModelCount(0);
    if (!CreatePad()) return false;
    journal_.Attach(events_);
    if (parts_.recognizedSink != nullptr) parts_.recognizedSink->SetReceiver(&cameraPanel_->Viewport()->Live());

    if (!lifecycle_.StartServiceThreads()) {
        Destroy();
        return false;
    }
    loadingWindow_ = std::make_unique<ModelLoadingWindow>();
    loadingWindow_->onClosed = [this] { modelLoading_.WindowClosed(); };
    loadingWindow_->show();
    if (!lifecycle_.StartDataThreads()) {
        Destroy();
        return false;
    }
    created_ = true;
    windowValues_.StartSaving();
    PostCall(this, [this] {
        chooser_->SelectSavedCamera();
        BringToForeground();
    });
    show();
    return true;
}

bool MainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    status_ = new StatusParts(&FrameStatusPartEnds, bar);
    bar->addWidget(status_, 1);
    progress_ = new QProgressBar(status_);
    progress_->setTextVisible(false);
    progress_->hide();
    status_->installEventFilter(this);
    return true;
}

bool MainFrame::CreatePad() {
    const settings::SettingsSnapshot stored = hub_.Snapshot();
    const double panelDiv = stored->PanelDivProportion;
    const double leftDiv = stored->LeftPanelDivProportion;
    pad_ = new SplitPane(Qt::Horizontal, panelDiv,
                         windowValues_.ProportionSaver(&settings::SettingsState::PanelDivProportion,
                                                       &SettingsSaver::SavePanelDivProportion),
                         this);
    pad_->setObjectName(QStringLiteral("Vektra:OSTROVID_V2:PAD"));
    leftPanel_ = new SplitPane(Qt::Vertical, leftDiv,
                               windowValues_.ProportionSaver(&settings::SettingsState::LeftPanelDivProportion,
                                                             &SettingsSaver::SaveLeftPanelDivProportion),
                               pad_);
    leftPanel_->setObjectName(QStringLiteral("Vektra:OSTROVID_V2:LEFT:PANEL"));

    CameraPanelContext context;
    context.detect = parts_.detect;
    context.dispatch = parts_.dispatch;
    context.services = parts_.services;
    context.remembered = &remembered_;
    context.list = &recognizedList_;
    context.saver = &saver_;
    context.refreshToolbar = [this] { RefreshToolbar(); };
    context.takeSnapshotRequest = [this] { return TakeSnapshotRequest(); };
    context.clearSnapshotRequest = [this] { snapshotPending_ = false; };
    context.listEntryAdded = [this] {
        if (rightPanel_ == nullptr) return;
        rightPanel_->Recognized()->Refresh();
        rightPanel_->RecognizedArrived(true);
    };
    context.listChanged = [this] {
        if (rightPanel_ != nullptr) rightPanel_->Recognized()->Redraw();
    };
    cameraPanel_ = new CameraPanelWidget(journal_, hub_, std::move(context), leftPanel_);
    camera_ = std::make_unique<camera::CameraControl>(*cameraPanel_, journal_, hub_);
    chooser_ = std::make_unique<CameraChooser>(
        hub_, saver_, *cameraPanel_, *camera_, *Buttons().chooseCamera, commandBar_->CameraMenu(),
        CameraChooserCalls{[this] { RefreshToolbar(); }, [this] { PostStart(); }});
    events_ = new EventPanel(cameraPanel_, leftPanel_);
    leftPanel_->SetPanels(cameraPanel_, events_);
    snapshotPage_ = new SnapshotPage(parts_.snapshots, journal_, hub_);
    rightPanel_ = new ui::RightPanel(recognizedList_, remembered_, hub_, snapshotPage_, pad_);
    snapshotPage_->onSnapshotsArrived = [this] { rightPanel_->SnapshotsArrived(true); };
    snapshotPage_->onInput = [this] { rightPanel_->SnapshotsArrived(false); };
    pad_->SetPanels(leftPanel_, rightPanel_);
    setCentralWidget(pad_);
    pad_->setFocus();
    return true;
}

bool MainFrame::TakeSnapshotRequest() {
    if (!snapshotPending_) return false;
    snapshotPending_ = false;
    RefreshToolbar();
    return true;
}

void MainFrame::RefreshToolbar() {
    if (commandBar_ == nullptr) return;
    const ToolbarState state = commandBar_->Refresh(snapshotPending_);
    if (cameraPanel_ != nullptr) cameraPanel_->SetFramedFaceChecked(state.framedFaceChecked);
}

void MainFrame::OpenSettings() {
    if (parts_.openSettings) {
        const std::optional<ApplyResult> applied =
            parts_.openSettings(this, [this](const std::function<void()>& saves) { RunSettingsSaves(saves); });
        if (applied && !destroyed_) SettingsApplied(*applied);
    }
    RefreshToolbar();
    if (closeDeferred_) close();
}

void MainFrame::ShowAbout() {
    AboutBox about(this);
    about.exec();
}

void MainFrame::StartCamera() {
    camera_->StartCamera();
    RefreshToolbar();
}

void MainFrame::PostStart() {
    PostCall(this, [this] { StartCamera(); });
}

void MainFrame::StopCamera() {
    camera_->StopCamera(false);
    RefreshToolbar();
}

void MainFrame::RequestSnapshot() {
    if (!camera::CameraThreadExists()) return;
    if (snapshotPage_->AcceptsSnapshot()) {
        snapshotPending_ = true;
    } else {
        OperatorBoxes(this).ShowNotice(snapshots::SnapshotsFullNotice(), database::NoticeIcon::Warning);
    }
    RefreshToolbar();
}

void MainFrame::OpenDatabase() {
    if (parts_.openDatabase) parts_.openDatabase(this);
}

void MainFrame::ChooseCamera(int index) {
    OSTROVID_ASSERT(chooser_ != nullptr, "a camera is chosen in a created frame");
    chooser_->Choose(index);
}

void MainFrame::SettingsApplied(const ApplyResult& applied) {
    OSTROVID_ASSERT(created_, "settings are applied to a created frame");
    chooser_->SettingsApplied(applied);
}

void MainFrame::BringToForeground() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void MainFrame::FinishModelLoading() {
    const bool wasVisible = modelLoading_.LoadDone();
    ShowModelLoading();
    const settings::SettingsSnapshot s = hub_.Snapshot();
    const bool current = CameraIndexValid(s->cameraList, s->CurrentCameraIndex);
    const bool autoStart = s->camerasExt.AutoStartLastCamera != 0;
    if (ShouldAutoStartCamera(wasVisible, current, camera::CameraThreadExists(), autoStart)) PostStart();
}

void MainFrame::ShowModelLoading() {
    const ModelLoadingView& view = modelLoading_.View();
    status_->SetText(1, view.progressText);
    status_->SetText(2, view.modelsText);
    progress_->setRange(0, view.progressMaximum);
    progress_->setValue(view.progressValue);
    progress_->setVisible(view.progressVisible);
    if (loadingWindow_ == nullptr) return;
    loadingWindow_->SetText(view.windowText);
    if (view.windowVisible && loadingWindow_->isHidden()) loadingWindow_->show();
    if (!view.windowVisible && !loadingWindow_->isHidden()) loadingWindow_->hide();
}

bool MainFrame::eventFilter(QObject* watched, QEvent* e) {
    if (watched == status_ && e->type() == QEvent::Resize) {
        progress_->setGeometry(ProgressBarRect(status_->width(), status_->height()));
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainFrame::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    windowValues_.WindowMoved();
}

void MainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    windowValues_.WindowMoved();
}

void MainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) windowValues_.WindowStateChanged();
}

void MainFrame::RunSettingsSaves(const std::function<void()>& saves) {
    savingSettings_ = true;
    saver_.Hold();
    RunHandlingEvents(saves);
    saver_.Release();
    savingSettings_ = false;
}

void MainFrame::closeEvent(QCloseEvent* e) {
    // The stop sequence would stop the servers that the saves' publish may restart after it.
    if (savingSettings_) {
        closeDeferred_ = true;
        e->ignore();
        return;
    }
    Destroy();
    e->accept();
}

void MainFrame::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    windowValues_.StopSaving();
    WriteLog(QStringLiteral("Destroy Enter."));
    loadingWindow_.reset();
    lifecycle_.SignalTermination();
    if (camera_ != nullptr) camera_->StopCamera(true);
    if (parts_.snapshots != nullptr) parts_.snapshots->Stop();
    lifecycle_.StopThreads();
    // Outside a running loop (a failed creation) there is nothing to end, and a pending quit
    // would end the next loop at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
    WriteLog(QStringLiteral("Destroy Exit."));
}

}  // namespace ui
