// Preloaded into the real program by the active-controls test, which steers it through files in the
// folder FERLIO_TEST_STEER names:
// - "focus" holds "tree" (the channel tree of the playlist window) or "options" (the proxy host field
//   of the options dialog, opened through its menu item, the proxy switched on): that control gets the
//   keyboard focus, and
//   "focused" is written once the program sees its window active and the control focused;
// - "fail" holds "throw <text>" (once the focused field shows <text>, an exception escapes an event
//   handler of the main thread) or "fault" (another thread writes through a null pointer).

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <time.h>

extern "C" __attribute__((visibility("default"), noinline)) void FocusInjectThrow()
{
    throw std::runtime_error("Injected with the focus in place");
}

extern "C" __attribute__((visibility("default"), noinline)) void FocusInjectNullWrite()
{
    *static_cast<volatile int *>(nullptr) = 1;
}

namespace {

// Set by the constructor below, which may run before this file's statics are built: a plain pointer.
const char *folder = nullptr;

std::string take(const std::string &name)
{
    std::ifstream in(std::string(folder) + "/" + name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return in ? text : std::string();
}

void nap()
{
    const timespec step {0, 10000000};
    nanosleep(&step, nullptr);
}

template <class T> T *findWidget(const char *name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name)
            if (auto *w = qobject_cast<T *>(top))
                return w;
        if (T *w = top->findChild<T *>(name))
            return w;
    }
    return nullptr;
}

QWidget *treeView()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == "frmPlayList")
            return top->findChild<QTreeView *>();
    return nullptr;
}

// Runs `step` on the main thread every 20 ms until it answers true.
void onMainThreadUntil(std::function<bool()> step)
{
    QMetaObject::invokeMethod(qApp, [step] {
        auto *timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer, step] {
            if (step())
                timer->deleteLater();
        });
        timer->start(20);
    });
}

void focusOn(const std::string &what)
{
    onMainThreadUntil([what] {
        QWidget *target = nullptr;
        if (what == "tree") {
            target = treeView();
        } else if (QWidget *options = findWidget<QWidget>("frmOptions"); options && options->isVisible()) {
            if (auto *pages = options->findChild<QTabWidget *>("pgcOptions"))
                pages->setCurrentWidget(options->findChild<QWidget *>("tsPlayer"));
            // The host field takes input once the proxy is switched on.
            if (auto *proxy = options->findChild<QAbstractButton *>("chkProxy"); proxy && !proxy->isChecked())
                proxy->click();
            target = options->findChild<QLineEdit *>("edtHost");
        } else if (QWidget *main = findWidget<QWidget>("frmMain"); main && main->isVisible()) {
            // The menu item, as a user picks it; the window opens once.
            if (auto *item = main->findChild<QAction *>("nOptions");
                item && !findWidget<QWidget>("frmOptions"))
                item->trigger();
            return false;
        }
        if (!target || !target->isVisible())
            return false;
        if (QApplication::activeWindow() != target->window() || QApplication::focusWidget() != target) {
            target->window()->activateWindow();
            target->setFocus(Qt::OtherFocusReason);
            return false;
        }
        std::ofstream(std::string(folder) + "/focused") << what << "\n";
        return true;
    });
}

void failWhenAsked(const std::string &how)
{
    if (how == "fault") {
        FocusInjectNullWrite();
        return;
    }
    const std::string text = how.substr(how.find(' ') + 1);
    onMainThreadUntil([text] {
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (edit && edit->text().toStdString() != text)
            return false;
        QTimer::singleShot(0, qApp, [] { FocusInjectThrow(); });
        return true;
    });
}

void *steer(void *)
{
    while (!QCoreApplication::instance())
        nap();
    std::string focus;
    while ((focus = take("focus")).empty())
        nap();
    focusOn(focus);
    std::string fail;
    while ((fail = take("fail")).empty())
        nap();
    failWhenAsked(fail);
    return nullptr;
}

__attribute__((constructor)) void startSteering()
{
    const char *steerFolder = std::getenv("FERLIO_TEST_STEER");
    if (!steerFolder)
        return;
    folder = strdup(steerFolder);
    unsetenv("FERLIO_TEST_STEER"); // a crash helper started by the program is left alone
    pthread_t thread;
    pthread_create(&thread, nullptr, steer, nullptr);
    pthread_detach(thread);
}

} // namespace
