// The proxy pages of the options dialog: each player's per-protocol host, port and choice, and the
// simple proxy of the Player page.

#include "foundation/proxy_settings.h"
#include "mainwindow/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ferlio {
namespace {

enum TProtocol { prHTTP, prSecond, prRTSP }; // the second is PNA for RealPlayer, MMS for Windows Media
enum TWmpStyle { wsNone = 0, wsBrowser = 1, wsUse = 2, wsAuto = 3 };

struct RealFields {
    std::string TRealProxySettings::*host;
    std::string TRealProxySettings::*port;
    std::string TRealProxySettings::*use;
    std::string TRealProxySettings::*autoDetect;
};

const RealFields kRealFields[3] = {
    {&TRealProxySettings::HTTPProxyHost, &TRealProxySettings::HTTPProxyPort,
     &TRealProxySettings::HTTPProxySupport, &TRealProxySettings::HTTPProxyAutoConfig},
    {&TRealProxySettings::PNAProxyHost, &TRealProxySettings::PNAProxyPort,
     &TRealProxySettings::PNAProxySupport, &TRealProxySettings::RTSPPNMProxyAutoConfig},
    {&TRealProxySettings::RTSPProxyHost, &TRealProxySettings::RTSPProxyPort,
     &TRealProxySettings::RTSPProxySupport, &TRealProxySettings::RTSPPNMProxyAutoConfig},
};

TWmpProxy &wmpProxy(TWmpProxySettings &settings, int protocol)
{
    return protocol == prHTTP ? settings.HTTP : protocol == prSecond ? settings.MMS : settings.RTSP;
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

QWidget *TfrmOptions::buildProxyPage(bool real)
{
    const QString suffix = real ? "_RP" : "_WMP";
    auto *page = new QWidget;
    page->setObjectName(real ? "tsProxy_RP" : "tsProxy_WMP");
    auto named = [&](QWidget *widget, const char *name) {
        widget->setObjectName(QString(name) + suffix);
        return widget;
    };
    auto *group =
        new QGroupBox(real ? "Real Proxy Server Settings" : "Windows Media Proxy Server Settings", page);
    named(group, "gbProxy");
    auto *protocol = new QComboBox(group);
    named(protocol, "cbbProtocol");
    protocol->addItems(real ? QStringList {"HTTP", "PNA", "RTSP"} : QStringList {"HTTP", "MMS", "RTSP"});
    auto *browser = new QRadioButton("Use proxy settings of the Web &browser", group);
    auto *none = new QRadioButton("&Do not use a proxy server", group);
    auto *use = new QRadioButton("&Use the following proxy server", group);
    auto *autoDetect = new QRadioButton("&Auto detect proxy settings", group);
    named(browser, "rbBrowser");
    named(none, "rbNo");
    named(use, "rbUse");
    named(autoDetect, "rbAuto");
    auto *hostLabel = new QLabel("Address", group);
    named(hostLabel, "lblHost");
    auto *host = new QLineEdit(group);
    named(host, "edtHost");
    auto *portLabel = new QLabel("Port", group);
    named(portLabel, "lblPort");
    auto *port = new QLineEdit("80", group);
    named(port, "edtPort");
    auto *view = new QPushButton("Check latest proxy list", group);
    named(view, "btnView");

    auto *grid = new QGridLayout(group);
    grid->addWidget(protocol, 0, 0, 1, 2);
    grid->addWidget(browser, 1, 0, 1, 4);
    grid->addWidget(none, 2, 0, 1, 4);
    grid->addWidget(use, 3, 0, 1, 4);
    grid->addWidget(hostLabel, 4, 0, Qt::AlignRight);
    grid->addWidget(host, 4, 1, 1, 3);
    grid->addWidget(portLabel, 5, 0, Qt::AlignRight);
    grid->addWidget(port, 5, 1);
    grid->addWidget(autoDetect, 6, 0, 1, 4);
    grid->addWidget(view, 7, 3, Qt::AlignRight);
    grid->setColumnStretch(3, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();

    if (real) {
        cbbProtocol_RP = protocol;
        rbBrowser_RP = browser, rbNo_RP = none, rbUse_RP = use, rbAuto_RP = autoDetect;
        edtHost_RP = host, edtPort_RP = port, btnView_RP = view;
    } else {
        cbbProtocol_WMP = protocol;
        rbBrowser_WMP = browser, rbNo_WMP = none, rbUse_WMP = use, rbAuto_WMP = autoDetect;
        edtHost_WMP = host, edtPort_WMP = port, btnView_WMP = view;
    }
    return page;
}

void TfrmOptions::showRealProtocol()
{
    const int protocol = std::max(0, cbbProtocol_RP->currentIndex());
    const RealFields &f = kRealFields[protocol];
    showingProtocol_ = true;
    edtHost_RP->setText(text(real_.*f.host));
    edtPort_RP->setText(text(real_.*f.port));
    rbBrowser_RP->setEnabled(protocol == prHTTP);
    if (protocol == prHTTP && real_.GetHTTPProxyFromBrowser == "1")
        rbBrowser_RP->setChecked(true);
    else if (real_.*f.autoDetect == "1")
        rbAuto_RP->setChecked(true);
    else if (real_.*f.use == "1")
        rbUse_RP->setChecked(true);
    else
        rbNo_RP->setChecked(true);
    showingProtocol_ = false;
}

void TfrmOptions::showWmpProtocol()
{
    const int protocol = std::max(0, cbbProtocol_WMP->currentIndex());
    const TWmpProxy &p = wmpProxy(wmp_, protocol);
    showingProtocol_ = true;
    edtHost_WMP->setText(text(p.ProxyName));
    edtPort_WMP->setText(QString::number(p.ProxyPort));
    rbBrowser_WMP->setEnabled(protocol == prHTTP);
    switch (p.ProxyStyle) {
    case wsBrowser:
        (protocol == prHTTP ? rbBrowser_WMP : rbNo_WMP)->setChecked(true);
        break;
    case wsUse:
        rbUse_WMP->setChecked(true);
        break;
    case wsAuto:
        rbAuto_WMP->setChecked(true);
        break;
    default:
        rbNo_WMP->setChecked(true);
    }
    showingProtocol_ = false;
}

void TfrmOptions::realChoiceClicked()
{
    const int protocol = std::max(0, cbbProtocol_RP->currentIndex());
    const RealFields &f = kRealFields[protocol];
    real_.*f.use = rbUse_RP->isChecked() ? "1" : "0";
    real_.*f.autoDetect = rbAuto_RP->isChecked() ? "1" : "0";
    if (protocol == prHTTP) {
        real_.GetHTTPProxyFromBrowser = rbBrowser_RP->isChecked() ? "1" : "0";
        if (rbBrowser_RP->isChecked()) {
            std::string host, port;
            GetIEProxy(host, port);
            real_.HTTPProxyHost = host;
            real_.HTTPProxyPort = port;
            real_.HTTPProxySupport = host.empty() ? "0" : "1";
            edtHost_RP->setText(text(host));
            edtPort_RP->setText(text(port));
        }
    }
    changed();
}

void TfrmOptions::wmpChoiceClicked()
{
    TWmpProxy &p = wmpProxy(wmp_, std::max(0, cbbProtocol_WMP->currentIndex()));
    p.ProxyStyle = rbBrowser_WMP->isChecked() ? wsBrowser
                   : rbUse_WMP->isChecked()   ? wsUse
                   : rbAuto_WMP->isChecked()  ? wsAuto
                                              : wsNone;
    changed();
}

void TfrmOptions::realFieldEdited()
{
    const RealFields &f = kRealFields[std::max(0, cbbProtocol_RP->currentIndex())];
    real_.*f.host = edtHost_RP->text().trimmed().toStdString();
    real_.*f.port = edtPort_RP->text().trimmed().toStdString();
    changed();
}

void TfrmOptions::wmpFieldEdited()
{
    TWmpProxy &p = wmpProxy(wmp_, std::max(0, cbbProtocol_WMP->currentIndex()));
    p.ProxyName = edtHost_WMP->text().trimmed().toStdString();
    bool ok = false;
    int port = edtPort_WMP->text().trimmed().toInt(&ok);
    p.ProxyPort = ok ? port : 80;
    changed();
}

void TfrmOptions::loadSimpleProxy()
{
    const bool realOn = real_.HTTPProxySupport == "1" || real_.GetHTTPProxyFromBrowser == "1";
    const bool wmpOn = wmp_.HTTP.ProxyStyle == wsUse || wmp_.HTTP.ProxyStyle == wsBrowser;
    chkProxy->setChecked(realOn || wmpOn);
    if (realOn) {
        edtHost->setText(text(real_.HTTPProxyHost));
        edtPort->setText(text(real_.HTTPProxyPort));
    } else if (wmpOn) {
        edtHost->setText(text(wmp_.HTTP.ProxyName));
        edtPort->setText(QString::number(wmp_.HTTP.ProxyPort));
    }
}

void TfrmOptions::applyProxies()
{
    if (pgcOptions->isTabVisible(pgProxyRP)) {
        WriteRealProxySettings(real_);
        WriteWmpProxySettings(wmp_);
    } else if (chkProxy->isChecked()) {
        SetRealProxy(edtHost->text().trimmed().toStdString(), edtPort->text().trimmed().toStdString());
        SetWmpProxy(edtHost->text().trimmed().toStdString(), edtPort->text().trimmed().toStdString());
    } else {
        SetRealProxy("", "");
        SetWmpProxy("", "");
    }
}

} // namespace ferlio
