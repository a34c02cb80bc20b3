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
#include "playback/video/ferlio_video.h"
#include "update/site_locations.h"
#include "update/update_job_ids.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>

namespace ferlio {

QAction *TfrmMain::addMenuItem(QMenu *menu, const char *name, const QString &caption,
                               void (TfrmMain::*slot)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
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
    nPlay = addMenuItem(m, "nPlay", tr("&Play"), &TfrmMain::nPlayClick);
    nStop = addMenuItem(m, "nStop", tr("&Stop"), &TfrmMain::nStopClick);
    nPause = addMenuItem(m, "nPause", tr("P&ause"), &TfrmMain::nPauseClick);
    nPreview = addMenuItem(m, "nPreview", tr("Pre&vious"), &TfrmMain::nPreviewClick);
    nNext = addMenuItem(m, "nNext", tr("&Next"), &TfrmMain::nNextClick);
    nMute = addMenuItem(m, "nMute", tr("&Mute"), &TfrmMain::nMuteClick);
    nMute->setCheckable(true);
    m->addSeparator();
    nOpenFiles = addMenuItem(m, "nOpenFiles", tr("Open &Files..."), &TfrmMain::nOpenFilesClick);
    nOpenDir = addMenuItem(m, "nOpenDir", tr("Open &Directory..."), &TfrmMain::nOpenDirClick);
    nOpenUrl = addMenuItem(m, "nOpenUrl", tr("Open &Location..."), &TfrmMain::nOpenUrlClick);
    m->addSeparator();
    nSwitchMode = addMenuItem(m, "nSwitchMode", tr("S&witch Radio/Music Mode"), &TfrmMain::nSwitchModeClick);
    nShowTree = addMenuItem(m, "nShowTree", tr("Show Play&list"), &TfrmMain::nShowTreeClick);
    nShowTree->setCheckable(true);
    nRecorder = addMenuItem(m, "nRecorder", tr("&Recorder..."), &TfrmMain::nRecorderClick);
    nTask = addMenuItem(m, "nTask", tr("&Tasks..."), &TfrmMain::nTaskClick);
    m->addSeparator();
    nSkin = m->addMenu(tr("S&kins"));
    nSkin->setObjectName("nSkin");
    nLanguage = m->addMenu(tr("Lan&guage"));
    nLanguage->setObjectName("nLanguage");
    nAlwaysOnTop = addMenuItem(m, "nAlwaysOnTop", tr("Always &on top"), nullptr);
    nAlwaysOnTop->setCheckable(true);
    connect(nAlwaysOnTop, &QAction::triggered, this, &TfrmMain::nAlwaysOnTopClick);
    nProxy = addMenuItem(m, "nProxy", tr("Use Pro&xy"), &TfrmMain::nProxyClick);
    nProxy->setCheckable(true);
    nOptions = addMenuItem(m, "nOptions", tr("&Options..."), &TfrmMain::nOptionsClick);
    m->addSeparator();
    nUpdateData = addMenuItem(m, "nUpdateData", tr("Update Channel &Data"), &TfrmMain::nUpdateDataClick);
    nUpdateBin = addMenuItem(m, "nUpdateBin", tr("Update &Program"), &TfrmMain::nUpdateBinClick);
    m->addSeparator();
    nTalkingClock = addMenuItem(m, "nTalkingClock", tr("Talking &Clock"), &TfrmMain::nTalkingClockClick);
    nAutoTalkingClock = addMenuItem(m, "nAutoTalkingClock", tr("Automatic Talking Clock..."),
                                    &TfrmMain::nAutoTalkingClockClick);
    nAdjustTime = addMenuItem(m, "nAdjustTime", tr("Adjust &Time..."), &TfrmMain::nAdjustTimeClick);
    nAutoShutDown = addMenuItem(m, "nAutoShutDown", tr("Timed Shut &Down..."), &TfrmMain::nAutoShutDownClick);
    m->addSeparator();
    nSubmitRadio = addMenuItem(m, "nSubmitRadio", tr("Submit a Channel"), &TfrmMain::nSubmitRadioClick);
    nReportQuestion =
        addMenuItem(m, "nReportQuestion", tr("Ask a Question"), &TfrmMain::nReportQuestionClick);
    nQavu = addMenuItem(m, "nQavu", tr("Web Radio Site"), &TfrmMain::nQavuClick);
    nHelp = addMenuItem(m, "nHelp", tr("&Help"), &TfrmMain::nHelpClick);
    nSponsorUs = addMenuItem(m, "nSponsorUs", tr("Sponsor Us"), &TfrmMain::nSponsorUsClick);
    nAbout = addMenuItem(m, "nAbout", tr("&About..."), &TfrmMain::nAboutClick);
    m->addSeparator();
    nHideAll = addMenuItem(m, "nHideAll", tr("Hide &All"), &TfrmMain::nHideAllClick);
    nHide = addMenuItem(m, "nHide", tr("&Hide"), &TfrmMain::nHideClick);
    nShow = addMenuItem(m, "nShow", tr("&Show"), &TfrmMain::nShowClick);
    nShow->setVisible(false);
    nExit = addMenuItem(m, "nExit", tr("E&xit"), &TfrmMain::nExitClick);
    connect(pmMainMenu, &QMenu::aboutToShow, this, &TfrmMain::RebuildMainMenu);

    pmTreeMenu = new QMenu(this);
    pmTreeMenu->setObjectName("pmTreeMenu");
    connect(pmTreeMenu, &QMenu::aboutToShow, this, [this] {
        pmTreeMenu->clear();
        // A channel item of this menu plays without the plan list's notice.
        playList_->Commands().BuildTreeMenu(*pmTreeMenu, [this](int id) { video_->PlayChannel(id); });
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

    nShowTree->setChecked(playList_->isVisible());
    nMute->setChecked(video_->GetMute());
    nProxy->setChecked(!GetRealProxyStr().empty() || !GetWmpProxyStr().empty());
    nUpdateBin->setEnabled(!updateResults_->ProgramUpdateRunning);
    nUpdateData->setEnabled(!updateResults_->DataUpdateRunning);
    const TSiteLocations &sites = SiteLocations();
    nSubmitRadio->setEnabled(!sites.SubmitRadio.empty());
    nReportQuestion->setEnabled(!sites.Question.empty());
    nQavu->setEnabled(!sites.WebFM.empty());
    nHelp->setEnabled(!sites.Website.empty());
    nSponsorUs->setEnabled(!sites.Website.empty());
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
    video_->TranslateStateText();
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
        nTalkingClockClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ferlio
