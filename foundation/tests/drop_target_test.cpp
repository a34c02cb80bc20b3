#include "foundation/app_paths.h"
#include "foundation/controls/drop_url_files_target.h"
#include "foundation/log.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <stdexcept>

namespace ferlio {
namespace {

class RecordingTarget : public TDropURLFilesTarget {
public:
    int drops = 0;
    unsigned lastEffect = 0;
    RecordingTarget()
    {
        OnDrop = [this](TDropTarget *, DropKeyState, QPoint, unsigned effect) {
            ++drops;
            lastEffect = effect;
            droppedUrl = URL;
            droppedTitle = Title;
            droppedFiles = Files;
        };
    }
    QString droppedUrl, droppedTitle;
    QStringList droppedFiles;
};

// Enter then drop, as Qt delivers a drop; true when the window accepted the drop.
bool dropOn(QWidget &window, QMimeData &data, Qt::DropActions actions,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QDragEnterEvent enter(QPoint(5, 5), actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), actions, &data, Qt::NoButton, modifiers);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(dir_.path().toStdString() + "/");
        ResetLogForTesting();
        target_.Register(&window_);
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir_.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir dir_;
    QWidget window_;
    RecordingTarget target_;
};

TEST_F(DropTargetTest, LocationsFromEachFormat)
{
    const QString shortcut = writeFile(
        "My Station.url", "[Other]\r\nURL=http://wrong/\r\n[InternetShortcut]\r\nurl=http://radio/\r\n");
    const QString noUrl = writeFile("Empty.url", "[InternetShortcut]\r\n[Next]\r\nURL=http://late/\r\n");
    const QString desktop = writeFile("station.desktop", "[Desktop Entry]\nType=Link\nName=Jazz Station\n"
                                                         "URL=https://jazz.example/live\n");
    const QString app = writeFile("player.desktop", "[Desktop Entry]\nType=Application\nExec=player\n");
    const QString moz = QStringLiteral("http://moz/\nMoz Title");
    const struct {
        const char *name;
        std::function<void(QMimeData &)> fill;
        const char *url, *title;
        bool accepted;
    } cases[] = {
        {"moz url",
         [&](QMimeData &d) {
             d.setData("text/x-moz-url",
                       QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
         },
         "http://moz/", "Moz Title", true},
        {"uri list", [](QMimeData &d) { d.setUrls({QUrl("https://list/a?b=1")}); }, "https://list/a?b=1",
         "https://list/a?b=1", true},
        {"text", [](QMimeData &d) { d.setText("  http://text/\nsecond"); }, "http://text/", "http://text/",
         true},
        {"shortcut", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(shortcut)}); }, "http://radio/",
         "My Station", true},
        {"desktop link", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(desktop)}); },
         "https://jazz.example/live", "Jazz Station", true},
        {"desktop application", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(app)}); }, "", "", true},
        {"shortcut without url", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(noUrl)}); }, "", "",
         true},
        {"huge location", [](QMimeData &d) { d.setText("http://x/" + QString(100 * 1024, 'a')); }, "", "",
         false},
        {"nothing usable", [](QMimeData &d) { d.setData("image/png", "x"); }, "", "", false},
    };
    for (const auto &c : cases) {
        QMimeData data;
        c.fill(data);
        const int before = target_.drops;
        EXPECT_EQ(dropOn(window_, data, Qt::CopyAction | Qt::LinkAction), c.accepted) << c.name;
        EXPECT_EQ(target_.drops - before, c.accepted ? 1 : 0) << c.name;
        if (c.accepted) {
            EXPECT_EQ(target_.droppedUrl, c.url) << c.name;
            EXPECT_EQ(target_.droppedTitle, c.title) << c.name;
            EXPECT_EQ(target_.lastEffect, unsigned(dtLink)) << c.name;
            EXPECT_EQ(target_.droppedFiles.size(), QString(c.url).isEmpty() ? 1 : 0) << c.name;
        }
        EXPECT_TRUE(target_.URL.isEmpty()) << c.name; // cleared after the drop
    }
    QFile log(QString::fromStdString(ErrorLogFileName()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Dropped location refused"));
}

TEST_F(DropTargetTest, ManyFilesArriveAsFileNames)
{
    QList<QUrl> urls;
    for (int i = 0; i < 5000; ++i)
        urls << QUrl::fromLocalFile(QString("/music/track %1.mp3").arg(i));
    QMimeData data;
    data.setUrls(urls);
    data.setText("/music/track 0.mp3");
    ASSERT_TRUE(dropOn(window_, data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
    ASSERT_EQ(target_.droppedFiles.size(), 5000);
    EXPECT_EQ(target_.droppedFiles[4999], "/music/track 4999.mp3");
    EXPECT_TRUE(target_.droppedUrl.isEmpty());
}

TEST_F(DropTargetTest, CopyOnlySourceIsRefusedByALinkTarget)
{
    QMimeData data;
    data.setUrls({QUrl("http://radio/")});
    EXPECT_FALSE(dropOn(window_, data, Qt::CopyAction));
    EXPECT_EQ(target_.drops, 0);
}

TEST_F(DropTargetTest, EffectChooserFollowsKeysAndDragTypes)
{
    const DropKeyState left {Qt::LeftButton, Qt::NoModifier};
    const DropKeyState leftShift {Qt::LeftButton, Qt::ShiftModifier};
    const DropKeyState none {Qt::NoButton, Qt::NoModifier};
    const int all = dtCopy | dtMove | dtLink;
    const struct {
        int dragTypes;
        DropKeyState keys;
        int allowed;
        unsigned expected;
    } cases[] = {
        {all, leftShift, all, dtLink},
        {all, left, all, dtMove},
        {all, none, all, dtCopy},
        {all, leftShift, dtCopy | dtMove, dtCopy},
        {all, left, dtCopy | dtLink, dtCopy},
        {all, none, dtLink, dtLink},
        {dtLink, left, dtCopy, 0},
        {dtLink, left, all, dtLink},
        {dtCopy, leftShift, all, dtCopy},
    };
    for (const auto &c : cases) {
        target_.Dragtypes = c.dragTypes;
        EXPECT_EQ(target_.ChooseDropEffect(c.keys, QPoint(5, 5), c.allowed), c.expected)
            << c.dragTypes << " " << c.allowed;
    }
    target_.OnGetDropEffect = [](TDropTarget *, DropKeyState, QPoint, unsigned &effect) { effect &= dtCopy; };
    target_.Dragtypes = dtLink;
    EXPECT_EQ(target_.ChooseDropEffect(left, QPoint(5, 5), all), 0u);
    EXPECT_EQ(target_.PreferredDropEffect(nullptr), 0u);
}

TEST_F(DropTargetTest, RegisteringTwiceAndUnregistering)
{
    EXPECT_NO_THROW(target_.Register(&window_));
    EXPECT_EQ(target_.window(), &window_);
    EXPECT_TRUE(window_.acceptDrops());
    QWidget other;
    target_.Register(&other);
    EXPECT_FALSE(window_.acceptDrops());
    EXPECT_TRUE(other.acceptDrops());
    target_.Unregister();
    EXPECT_THROW(target_.Unregister(), std::runtime_error);
    EXPECT_THROW(target_.Register(nullptr), std::runtime_error);
}

TEST_F(DropTargetTest, DropOnAChildReachesTheWindowsTarget)
{
    // A plain child and a list that takes drags of its own items: neither wants a location.
    auto *label = new QWidget(&window_);
    label->setGeometry(0, 0, 40, 40);
    auto *list = new QListWidget(&window_);
    list->setGeometry(50, 0, 100, 100);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->addItem("entry");
    window_.resize(200, 120);
    window_.show();
    for (QWidget *child : {label, list->viewport()}) {
        QMimeData data;
        data.setUrls({QUrl("http://radio/")});
        const int before = target_.drops;
        EXPECT_TRUE(dropOn(*child, data, Qt::CopyAction | Qt::LinkAction))
            << child->metaObject()->className();
        EXPECT_EQ(target_.drops, before + 1);
        EXPECT_EQ(target_.droppedUrl, "http://radio/");
    }
}

TEST_F(DropTargetTest, DragNearTheEdgeOfAScrollingListScrollsIt)
{
    QListWidget list;
    list.resize(120, 80);
    for (int i = 0; i < 200; ++i)
        list.addItem(QString::number(i));
    list.show();
    TDropURLFilesTarget target;
    target.Dragtypes = dtCopy | dtMove | dtLink;
    target.Register(&list);
    QMimeData data;
    data.setUrls({QUrl("http://radio/")});
    QDragEnterEvent enter(QPoint(50, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(50, 78), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &move);
    EXPECT_TRUE(target.autoScrolling());
    const int before = list.verticalScrollBar()->value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.verticalScrollBar()->value() > before; }, 10000));
    QDragMoveEvent middle(QPoint(50, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &middle);
    EXPECT_FALSE(target.autoScrolling());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&list, &leave);
}

} // namespace
} // namespace ferlio
