// The main window's pop-up menus: pmMainMenu with its skins and language menus, pmTreeMenu with
// the channel tree, and the clicks on the name label and the clock.

#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "foundation/app_paths.h"
#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/lang_strings.h"
#include "foundation/language_file.h"
#include "foundation/log.h"
#include "foundation/open_url.h"
#include "foundation/proxy_settings.h"
#include "foundation/skin.h"
#include "foundation/threads_manager.h"
#include "foundation/translate_form.h"
#include "mainwindow/compact_menu_style.h"
#include "mainwindow/main_timer.h"
#include "mainwindow/thread_notify.h"
#include "platform/ini/ini_file.h"
#include "update/site_locations.h"
#include "update/update_job_ids.h"
#include "video/ferlio_video.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>

namespace ferlio {

QAction *TfrmMain::addMenuItem(QMenu *menu, MainCommand command, const char *name, const QString &caption,
                               void (TfrmMain::*slot)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    return bindCommand(command, action, slot);
}

QAction &TfrmMain::Command(MainCommand command) const
{
    return *commands_[static_cast<int>(command)];
}

void TfrmMain::buildMainMenu()
{
    pmMainMenu = new QMenu(this);
    pmMainMenu->setObjectName("pmMainMenu");
    // A style of the menu's own: a widget does not take over the style it is given.
    auto *compactRows = new CompactMenuStyle;
    compactRows->setParent(pmMainMenu);
    pmMainMenu->setStyle(compactRows);
    QMenu *m = pmMainMenu;
    using C = MainCommand;
    addMenuItem(m, C::Play, "nPlay", tr("&Play"), &TfrmMain::nPlayClick);
    addMenuItem(m, C::Stop, "nStop", tr("&Stop"), &TfrmMain::nStopClick);
    addMenuItem(m, C::Pause, "nPause", tr("P&ause"), &TfrmMain::nPauseClick);
    addMenuItem(m, C::Previous, "nPreview", tr("Pre&vious"), &TfrmMain::nPreviewClick);
    addMenuItem(m, C::Next, "nNext", tr("&Next"), &TfrmMain::nNextClick);
    addMenuItem(m, C::Mute, "nMute", tr("&Mute"), &TfrmMain::nMuteClick)->setCheckable(true);
    m->addSeparator();
    addMenuItem(m, C::OpenFiles, "nOpenFiles", tr("Open &Files..."), &TfrmMain::nOpenFilesClick);
    addMenuItem(m, C::OpenDirectory, "nOpenDir", tr("Open &Directory..."), &TfrmMain::nOpenDirClick);
    addMenuItem(m, C::OpenLocation, "nOpenUrl", tr("Open &Location..."), &TfrmMain::nOpenUrlClick);
    m->addSeparator();
    addMenuItem(m, C::SwitchMode, "nSwitchMode", tr("S&witch Radio/Music Mode"), &TfrmMain::nSwitchModeClick);
    addMenuItem(m, C::ShowPlayList, "nShowTree", tr("Show Play&list"), &TfrmMain::nShowTreeClick)
        ->setCheckable(true);
    addMenuItem(m, C::Recorder, "nRecorder", tr("&Recorder..."), &TfrmMain::nRecorderClick);
    addMenuItem(m, C::Tasks, "nTask", tr("&Tasks..."), &TfrmMain::nTaskClick);
    m->addSeparator();
    nSkin = m->addMenu(tr("S&kins"));
    nSkin->setObjectName("nSkin");
    nLanguage = m->addMenu(tr("Lan&guage"));
    nLanguage->setObjectName("nLanguage");
    addMenuItem(m, C::AlwaysOnTop, "nAlwaysOnTop", tr("Always &on top"), &TfrmMain::nAlwaysOnTopClick)
        ->setCheckable(true);
    addMenuItem(m, C::Proxy, "nProxy", tr("Use Pro&xy"), &TfrmMain::nProxyClick)->setCheckable(true);
    addMenuItem(m, C::Options, "nOptions", tr("&Options..."), &TfrmMain::nOptionsClick);
    m->addSeparator();
    addMenuItem(m, C::UpdateData, "nUpdateData", tr("Update Channel &Data"), &TfrmMain::nUpdateDataClick);
    addMenuItem(m, C::UpdateProgram, "nUpdateBin", tr("Update &Program"), &TfrmMain::nUpdateBinClick);
    m->addSeparator();
    addMenuItem(m, C::TalkingClock, "nTalkingClock", tr("Talking &Clock"), &TfrmMain::nTalkingClockClick);
    addMenuItem(m, C::AutoTalkingClock, "nAutoTalkingClock", tr("Automatic Talking Clock..."),
                &TfrmMain::nAutoTalkingClockClick);
    addMenuItem(m, C::AdjustTime, "nAdjustTime", tr("Adjust &Time..."), &TfrmMain::nAdjustTimeClick);
    addMenuItem(m, C::AutoShutDown, "nAutoShutDown", tr("Timed Shut &Down..."),
                &TfrmMain::nAutoShutDownClick);
    m->addSeparator();
    addMenuItem(m, C::SubmitChannel, "nSubmitRadio", tr("Submit a Channel"), &TfrmMain::nSubmitRadioClick);
    addMenuItem(m, C::AskQuestion, "nReportQuestion", tr("Ask a Question"), &TfrmMain::nReportQuestionClick);
    addMenuItem(m, C::WebRadioSite, "nQavu", tr("Web Radio Site"), &TfrmMain::nQavuClick);
    addMenuItem(m, C::Help, "nHelp", tr("&Help"), &TfrmMain::nHelpClick);
    addMenuItem(m, C::SponsorUs, "nSponsorUs", tr("Sponsor Us"), &TfrmMain::nSponsorUsClick);
    addMenuItem(m, C::About, "nAbout", tr("&About..."), &TfrmMain::nAboutClick);
    m->addSeparator();
    addMenuItem(m, C::HideAll, "nHideAll", tr("Hide &All"), &TfrmMain::nHideAllClick);
    addMenuItem(m, C::Hide, "nHide", tr("&Hide"), &TfrmMain::nHideClick);
    addMenuItem(m, C::Show, "nShow", tr("&Show"), &TfrmMain::nShowClick)->setVisible(false);
    addMenuItem(m, C::Exit, "nExit", tr("E&xit"), &TfrmMain::nExitClick);
    connect(pmMainMenu, &QMenu::aboutToShow, this, &TfrmMain::RebuildMainMenu);

    // The commands of the face and the keyboard alone.
    bindCommand(C::IncreaseVolume, new QAction(this), &TfrmMain::nIncVolClick);
    bindCommand(C::DecreaseVolume, new QAction(this), &TfrmMain::nDecVolClick);
    bindCommand(C::Record, new QAction(this), &TfrmMain::ToggleRecord);
    bindCommand(C::PageUp, new QAction(this), &TfrmMain::PageUp);
    bindCommand(C::PageDown, new QAction(this), &TfrmMain::PageDown);
    bindCommand(C::Close, new QAction(this), &TfrmMain::CloseButtonClick);
    bindCommand(C::MainMenu, new QAction(this), &TfrmMain::PopupMainMenu);
    bindCommand(C::TreeMenu, new QAction(this), &TfrmMain::PopupTreeMenu);
    for (int i = 0; i < 10; ++i)
        bindCommand(channelCommand(i), new QAction(this), [this, i] { PlayNumberButton(i); });

    pmTreeMenu = new QMenu(this);
    pmTreeMenu->setObjectName("pmTreeMenu");
    connect(pmTreeMenu, &QMenu::aboutToShow, this, [this] {
        pmTreeMenu->clear();
        // A channel item of this menu plays without the plan list's notice.
        playList_->Commands().BuildTreeMenu(*pmTreeMenu, [this](int id) { playback_->PlayChannel(id); });
    });
}

void TfrmMain::PopupMainMenu()
{
    pmMainMenu->popup(QCursor::pos());
}

void TfrmMain::PopupTreeMenu()
{
    pmTreeMenu->popup(QCursor::pos());
}

void TfrmMain::RebuildMainMenu()
{
    nSkin->clear();
    const QDir skins(QString::fromStdString(GetSkinsPath()));
    QStringList names = skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort(Qt::CaseInsensitive);
    const QString current = QString::fromStdString(settings_.SkinName);
    for (const QString &name : names) {
        QAction *item = nSkin->addAction(name);
        item->setCheckable(true);
        item->setChecked(name.compare(current, Qt::CaseInsensitive) == 0);
        connect(item, &QAction::triggered, this, [this, name] { ChooseSkin(name.toStdString()); });
    }
    nSkin->addSeparator();
    QAction *more = nSkin->addAction(QString::fromStdString(LangStrings(23)));
    const std::string site = SiteLocations().Website;
    more->setEnabled(!site.empty());
    connect(more, &QAction::triggered, this, [site] { OpenWebLocation(site + "/skins/"); });

    nLanguage->clear();
    const QDir languages(QString::fromStdString(GetLanguagePath()));
    for (const QFileInfo &file : languages.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (file.suffix().compare("ini", Qt::CaseInsensitive) != 0)
            continue;
        const std::string caption =
            platform::IniFile(file.absoluteFilePath().toStdString()).readString("Info", "Language", "");
        if (caption.empty())
            continue;
        const std::string code = file.completeBaseName().toStdString();
        QAction *item = nLanguage->addAction(QString::fromStdString(caption));
        item->setCheckable(true);
        item->setChecked(QString::fromStdString(code).compare(QString::fromStdString(CurLanguage()),
                                                              Qt::CaseInsensitive) == 0);
        connect(item, &QAction::triggered, this, [this, code] { ChooseLanguage(code); });
    }

    using C = MainCommand;
    Command(C::ShowPlayList).setChecked(playList_->isVisible());
    Command(C::Mute).setChecked(playback_->GetMute());
    Command(C::Proxy).setChecked(!GetRealProxyStr().empty() || !GetWmpProxyStr().empty());
    Command(C::UpdateProgram).setEnabled(!updateResults_->ProgramUpdateRunning);
    Command(C::UpdateData).setEnabled(!updateResults_->DataUpdateRunning);
    const TSiteLocations &sites = SiteLocations();
    Command(C::SubmitChannel).setEnabled(!sites.SubmitRadio.empty());
    Command(C::AskQuestion).setEnabled(!sites.Question.empty());
    Command(C::WebRadioSite).setEnabled(!sites.WebFM.empty());
    Command(C::Help).setEnabled(!sites.Website.empty());
    Command(C::SponsorUs).setEnabled(!sites.Website.empty());
}

void TfrmMain::ChooseSkin(const std::string &name)
{
    std::string folder = GetSkinsPath() + name + "/";
    // A refused skin leaves the one in force as it was.
    if (!LoadSkin(folder)) {
        WriteLog("ChooseSkin(" + name + "): refused, the skin in force stays", true);
        return;
    }
    settings_.SkinName = name;
    skinLoaded_ = true;
    applyLoadedSkin();
    alignPlayList();
    if (!isVisible())
        nShowClick();
}

void TfrmMain::ChooseLanguage(const std::string &code)
{
    if (QString::fromStdString(code).compare(QString::fromStdString(CurLanguage()), Qt::CaseInsensitive) == 0)
        return;
    // The tree, Recently Played and the playing position belong to this language's data folder:
    // they are saved there before the other language's tree replaces them.
    playList_->SaveTree();
    SaveSettings();
    SetCurLanguage(code);
    settings_.CurLng = code;
    LoadLanguageStrings();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->objectName().isEmpty())
            TranslateForm(window);
    }
    QGuiApplication::setApplicationDisplayName(windowTitle());
    SetTrayHint(windowTitle());
    playback_->TranslateStateText();
    if (playList_->LoadTree(-1, -1) < 2) {
        timer_->State.LastUpdateCheck = Clock().Now();
        ThreadsManager().StartUpdate(kChannelDataJob, true);
    }
    update();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == slblRadioName) {
        if (event->type() == QEvent::Enter)
            slblRadioName->SetActive(false);
        else if (event->type() == QEvent::Leave)
            slblRadioName->SetActive(true);
        else if (event->type() == QEvent::MouseButtonRelease) {
            slblRadioName->SetScrollAuto(!slblRadioName->ScrollAuto());
            slblRadioName->SetEllipses(!slblRadioName->ScrollAuto());
            return true;
        }
    } else if (watched == dpClock && event->type() == QEvent::MouseButtonRelease) {
        Command(MainCommand::TalkingClock).trigger();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ferlio
