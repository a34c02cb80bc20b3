// Draws Ferlio's default skin: faces, digit strips, tree and tray icons and skin.ini, into the
// folder given as the only argument. Every rectangle is laid out here once and written to skin.ini
// from the same table, so the pictures and the description always agree.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Palette of the skin.
const QColor kMask(255, 255, 255);       // main window mask
const QColor kPlayListMask(255, 0, 255); // playlist window mask
const QColor kAddMask(255, 0, 255);      // add-on face transparent colour
const QColor kBodyTop(52, 58, 70);
const QColor kBodyBottom(30, 34, 42);
const QColor kEdge(14, 16, 20);
const QColor kDisplay(12, 20, 28);
const QColor kButton(66, 74, 88);
const QColor kButtonDown(40, 46, 56);
const QColor kGlyph(225, 232, 242);
const QColor kAccent(0, 174, 239);
const QColor kRecord(235, 72, 72);

struct R {
    int l, t, r, b;
    QRect q() const { return QRect(l, t, r - l, b - t); }
};

std::string text(const R &r)
{
    return std::to_string(r.l) + "," + std::to_string(r.t) + "," + std::to_string(r.r) + "," +
           std::to_string(r.b);
}

enum class Glyph {
    None,
    Menu,
    Hide,
    Close,
    Prev,
    Play,
    Pause,
    Stop,
    Next,
    Record,
    Mute,
    Open,
    PlayList,
    Mp3,
    Clock,
    Plus,
    Minus,
    About,
    Web,
    Multi,
    Up,
    Down,
    Add,
    Group,
    Modify,
    Del,
    Find,
    Channel,
    Thumb,
    Ready,
    Paused
};

void drawGlyph(QPainter &p, const QRectF &box, Glyph g, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height()) * 0.32;
    QPen pen(color, std::max(1.5, s * 0.28), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(color);
    const auto tri = [&](double dx, double dir) {
        QPolygonF t;
        t << QPointF(c.x() + dx - s * 0.7 * dir, c.y() - s) << QPointF(c.x() + dx + s * 0.7 * dir, c.y())
          << QPointF(c.x() + dx - s * 0.7 * dir, c.y() + s);
        p.drawPolygon(t);
    };
    const auto line = [&](double x0, double y0, double x1, double y1) {
        p.drawLine(QPointF(c.x() + x0 * s, c.y() + y0 * s), QPointF(c.x() + x1 * s, c.y() + y1 * s));
    };
    switch (g) {
    case Glyph::None:
        break;
    case Glyph::Menu:
        line(-0.9, -0.6, 0.9, -0.6), line(-0.9, 0, 0.9, 0), line(-0.9, 0.6, 0.9, 0.6);
        break;
    case Glyph::Hide:
    case Glyph::Minus:
        line(-0.8, 0, 0.8, 0);
        break;
    case Glyph::Close:
        line(-0.7, -0.7, 0.7, 0.7), line(-0.7, 0.7, 0.7, -0.7);
        break;
    case Glyph::Prev:
        tri(0, -1), line(-0.95, -1, -0.95, 1);
        break;
    case Glyph::Next:
        tri(0, 1), line(0.95, -1, 0.95, 1);
        break;
    case Glyph::Play:
    case Glyph::Ready:
        tri(s * 0.15, 1);
        break;
    case Glyph::Pause:
    case Glyph::Paused:
        p.drawRect(QRectF(c.x() - s * 0.8, c.y() - s, s * 0.5, s * 2));
        p.drawRect(QRectF(c.x() + s * 0.3, c.y() - s, s * 0.5, s * 2));
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(c.x() - s * 0.8, c.y() - s * 0.8, s * 1.6, s * 1.6));
        break;
    case Glyph::Record:
        p.setBrush(kRecord);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, s * 0.9, s * 0.9);
        break;
    case Glyph::Mute: {
        QPolygonF spk;
        spk << QPointF(c.x() - s, c.y() - s * 0.4) << QPointF(c.x() - s * 0.4, c.y() - s * 0.4)
            << QPointF(c.x() + s * 0.2, c.y() - s) << QPointF(c.x() + s * 0.2, c.y() + s)
            << QPointF(c.x() - s * 0.4, c.y() + s * 0.4) << QPointF(c.x() - s, c.y() + s * 0.4);
        p.drawPolygon(spk);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - s * 0.4, c.y() - s * 0.9, s * 1.4, s * 1.8), -50 * 16, 100 * 16);
        break;
    }
    case Glyph::Open:
        p.drawPolygon(QPolygonF({QPointF(c.x() - s, c.y() + s * 0.1), QPointF(c.x(), c.y() - s),
                                 QPointF(c.x() + s, c.y() + s * 0.1)}));
        line(-1, 0.7, 1, 0.7);
        break;
    case Glyph::PlayList:
        line(-0.9, -0.6, 0.4, -0.6), line(-0.9, 0, 0.4, 0), line(-0.9, 0.6, 0.4, 0.6);
        p.drawEllipse(QPointF(c.x() + s * 0.8, c.y() + s * 0.6), s * 0.15, s * 0.15);
        break;
    case Glyph::Mp3:
        p.drawEllipse(QPointF(c.x() - s * 0.4, c.y() + s * 0.6), s * 0.35, s * 0.3);
        line(-0.05, 0.6, -0.05, -0.9), line(-0.05, -0.9, 0.8, -0.5);
        break;
    case Glyph::Clock:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s, s);
        line(0, 0, 0, -0.6), line(0, 0, 0.45, 0.2);
        break;
    case Glyph::Plus:
    case Glyph::Add:
        line(-0.8, 0, 0.8, 0), line(0, -0.8, 0, 0.8);
        break;
    case Glyph::About:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s, s);
        line(0, -0.1, 0, 0.55), p.drawPoint(QPointF(c.x(), c.y() - s * 0.5));
        break;
    case Glyph::Web:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s, s);
        p.drawEllipse(c, s * 0.45, s);
        line(-1, 0, 1, 0);
        break;
    case Glyph::Multi:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.x() - s, c.y() - s * 0.3, s * 1.2, s * 1.2));
        p.drawRect(QRectF(c.x() - s * 0.2, c.y() - s, s * 1.2, s * 1.2));
        break;
    case Glyph::Up:
        p.setBrush(Qt::NoBrush);
        line(-0.7, 0.35, 0, -0.35), line(0, -0.35, 0.7, 0.35);
        break;
    case Glyph::Down:
        p.setBrush(Qt::NoBrush);
        line(-0.7, -0.35, 0, 0.35), line(0, 0.35, 0.7, -0.35);
        break;
    case Glyph::Group:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.x() - s, c.y() - s * 0.6, s * 2, s * 1.5));
        line(-1, -0.6, -0.4, -1), line(-0.4, -1, 0.1, -0.6);
        break;
    case Glyph::Modify:
        line(-0.8, 0.8, 0.7, -0.7);
        line(-0.8, 0.8, -0.8, 0.4);
        break;
    case Glyph::Del:
        line(-0.6, -0.6, 0.6, 0.6), line(-0.6, 0.6, 0.6, -0.6);
        break;
    case Glyph::Find:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(c.x() - s * 0.2, c.y() - s * 0.2), s * 0.6, s * 0.6);
        line(0.25, 0.25, 0.9, 0.9);
        break;
    case Glyph::Channel:
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(c.x() - s, c.y() - s * 0.7, s * 2, s * 1.4), 2, 2);
        line(-0.4, -0.7, -0.8, -1.1), line(0.4, -0.7, 0.8, -1.1);
        break;
    case Glyph::Thumb:
        p.setPen(QPen(kEdge, 1));
        p.setBrush(color);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        break;
    }
    p.restore();
}

void drawButton(QPainter &p, const R &r, Glyph g, bool down, bool round = false)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(r.q()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, down ? kButtonDown : kButton.lighter(115));
    fill.setColorAt(1, down ? kButtonDown.darker(110) : kButton);
    p.setBrush(fill);
    p.setPen(QPen(kEdge, 1));
    const double radius = round ? box.height() / 2 : 4;
    p.drawRoundedRect(box, radius, radius);
    p.restore();
    drawGlyph(p, QRectF(r.q()).translated(down ? 1 : 0, down ? 1 : 0), g, down ? kAccent : kGlyph);
}

struct Button {
    const char *name;
    R rect;
    Glyph glyph;
};

// Main window: 320 x 130.
const int kMainWidth = 320, kMainHeight = 130;
const R kInfoBar {34, 8, 262, 62};

std::vector<Button> mainButtons()
{
    std::vector<Button> b = {
        {"bMainMenu", {10, 8, 28, 26}, Glyph::Menu},
        {"bMulti", {10, 30, 28, 44}, Glyph::Multi},
        {"bAbout", {10, 46, 28, 60}, Glyph::About},
        {"bHide", {270, 8, 288, 24}, Glyph::Hide},
        {"bClose", {292, 8, 310, 24}, Glyph::Close},
        {"bDecVolume", {270, 56, 288, 72}, Glyph::Minus},
        {"bAddVolume", {292, 56, 310, 72}, Glyph::Plus},
        {"bWebsite", {244, 64, 262, 74}, Glyph::Web},
        {"bPrevious", {10, 78, 34, 98}, Glyph::Prev},
        {"bPlay", {38, 78, 62, 98}, Glyph::Play},
        {"bPause", {66, 78, 90, 98}, Glyph::Pause},
        {"bStop", {94, 78, 118, 98}, Glyph::Stop},
        {"bNext", {122, 78, 146, 98}, Glyph::Next},
        {"bRecord", {154, 78, 178, 98}, Glyph::Record},
        {"bMute", {182, 78, 206, 98}, Glyph::Mute},
        {"bOpenFile", {210, 78, 234, 98}, Glyph::Open},
        {"bPlayListFormShow", {238, 78, 262, 98}, Glyph::PlayList},
        {"bMP3", {266, 78, 288, 98}, Glyph::Mp3},
        {"bVoiceClock", {290, 78, 310, 98}, Glyph::Clock},
        {"bPageUp", {254, 104, 280, 122}, Glyph::Up},
        {"bPageDown", {284, 104, 310, 122}, Glyph::Down},
    };
    for (int i = 0; i < 10; ++i) {
        const int left = 10 + i * 24;
        b.push_back({nullptr, {left, 104, left + 22, 122}, Glyph::None});
    }
    return b;
}

std::string numName(int i)
{
    return "bNum" + std::to_string(i + 1);
}

const R kVolumeBar {270, 30, 310, 38}, kEquationBar {270, 44, 310, 52}, kProgressBar {34, 65, 240, 73};
const R kName {40, 11, 256, 28}, kState {40, 30, 130, 44}, kSpeed {132, 30, 256, 44};
const R kElapsed {40, 46, 114, 61}, kClock {118, 46, 192, 61};
const R kPlayState {204, 48, 214, 58}, kSoundState {218, 48, 228, 58}, kRecordState {232, 48, 242, 58};

void drawTrack(QPainter &p, const R &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(r.l, r.t + (r.b - r.t) / 2.0 - 2, r.r - r.l, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kEdge);
    p.drawRoundedRect(box, 2, 2);
    p.restore();
}

QImage mainFace(bool down)
{
    QImage face(kMainWidth, kMainHeight, QImage::Format_RGB32);
    face.fill(kMask);
    QPainter p(&face);
    // The outer shape stays hard-edged: its pixels must be exactly the mask colour or not.
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 0, kMainWidth, kMainHeight), 14, 14);
    QLinearGradient fill(0, 0, 0, kMainHeight);
    fill.setColorAt(0, kBodyTop);
    fill.setColorAt(1, kBodyBottom);
    p.fillPath(body, fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kAccent.darker(180), 1));
    p.setBrush(kDisplay);
    p.drawRoundedRect(QRectF(kInfoBar.q()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const R &r : {kVolumeBar, kEquationBar, kProgressBar})
        drawTrack(p, r);
    for (const Button &b : mainButtons())
        drawButton(p, b.rect, b.glyph, down, b.name == nullptr);
    return face;
}

// Playlist window face: 240 x 200, frame pieces around a dark inside.
const int kListWidth = 240, kListHeight = 200;
const std::vector<std::pair<const char *, R>> kFrame = {
    {"top_left", {0, 0, 20, 20}},
    {"top_left_tile", {20, 0, 40, 20}},
    {"top_middle_title", {40, 0, 200, 20}},
    {"top_right_tile", {200, 0, 220, 20}},
    {"top_right", {220, 0, 240, 20}},
    // The buttons lie in bottom_left, so that they follow the bottom edge and the tile repeats none.
    {"bottom_left", {0, 180, 140, 200}},
    {"bottom_middle_tile", {140, 180, 220, 200}},
    {"bottom_right", {220, 180, 240, 200}},
    {"left_top", {0, 20, 6, 40}},
    {"left_middle_tile", {0, 40, 6, 160}},
    {"left_bottom", {0, 160, 6, 180}},
    {"right_top", {226, 20, 240, 40}},
    {"right_middle_tile", {226, 40, 240, 160}},
    {"right_bottom", {226, 160, 240, 180}},
};
const std::vector<Button> kListButtons = {
    {"bAddRadio", {8, 183, 26, 197}, Glyph::Add},
    {"bAddGroup", {30, 183, 48, 197}, Glyph::Group},
    {"bModify", {52, 183, 70, 197}, Glyph::Modify},
    {"bDel", {74, 183, 92, 197}, Glyph::Del},
    {"bFind", {96, 183, 114, 197}, Glyph::Find},
    {"bSetChannel", {118, 183, 136, 197}, Glyph::Channel},
    {"bPlayListFormClose", {222, 3, 236, 17}, Glyph::Close},
    {"bScrollUp", {228, 22, 238, 34}, Glyph::Up},
    {"bScrollDown", {228, 166, 238, 178}, Glyph::Down},
};
const R kOrbit {228, 34, 238, 166}, kZoomMove {224, 184, 240, 200};
const R kTreeRect {6, 20, 226, 96}, kListRect {6, 98, 226, 180};

QImage playListFace()
{
    QImage face(kListWidth, kListHeight, QImage::Format_RGB32);
    face.fill(kPlayListMask);
    QPainter p(&face);
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 0, kListWidth, kListHeight), 10, 10);
    QLinearGradient fill(0, 0, 0, kListHeight);
    fill.setColorAt(0, kBodyTop);
    fill.setColorAt(1, kBodyBottom);
    p.fillPath(body, fill);
    p.fillRect(QRect(6, 20, 220, 160), kDisplay);
    p.setPen(kAccent.darker(160));
    // Inside the title piece only, so that the tiles beside it repeat none of it.
    p.drawLine(40, 10, 199, 10);
    p.fillRect(kOrbit.q(), kEdge);
    for (const Button &b : kListButtons)
        drawButton(p, b.rect, b.glyph, false);
    for (int i = 0; i < 3; ++i)
        p.drawLine(229 + i * 4, 198, 238, 189 + i * 4);
    return face;
}

// Add-on face: pressed and state glyphs in cells of 24 x 20 on the transparent colour.
std::vector<std::pair<std::string, Glyph>> addCells()
{
    return {{"bRecord", Glyph::Record},
            {"bRecord_Down", Glyph::Record},
            {"bPlay", Glyph::Play},
            {"bPlay_Down", Glyph::Play},
            {"bMute", Glyph::Mute},
            {"bMute_Down", Glyph::Mute},
            {"bMP3", Glyph::Mp3},
            {"bMP3_Down", Glyph::Mp3},
            {"bPlayListFormHide", Glyph::PlayList},
            {"bPlayListFormHide_Down", Glyph::PlayList},
            {"bVolumeMove", Glyph::Thumb},
            {"bVolumeMove_Down", Glyph::Thumb},
            {"bEquationMove", Glyph::Thumb},
            {"bEquationMove_Down", Glyph::Thumb},
            {"bProgressMove", Glyph::Thumb},
            {"bProgressMove_Down", Glyph::Thumb},
            {"sReady", Glyph::Ready},
            {"sPause", Glyph::Paused},
            {"bScrollMove", Glyph::Thumb},
            {"bScrollMove_Down", Glyph::Thumb},
            {"bAddRadio_Down", Glyph::Add},
            {"bAddGroup_Down", Glyph::Group},
            {"bModify_Down", Glyph::Modify},
            {"bDel_Down", Glyph::Del},
            {"bFind_Down", Glyph::Find},
            {"bSetChannel_Down", Glyph::Channel},
            {"bPlayListFormClose_Down", Glyph::Close},
            {"bScrollUp_Down", Glyph::Up},
            {"bScrollDown_Down", Glyph::Down}};
}

// Thumbs keep the size of what they move on; buttons their size on the faces.
R addRect(int index, const std::string &name)
{
    const int x = (index % 8) * 26, y = (index / 8) * 22;
    if (name.rfind("bVolumeMove", 0) == 0 || name.rfind("bEquationMove", 0) == 0 ||
        name.rfind("bProgressMove", 0) == 0)
        return {x, y, x + 8, y + 10};
    if (name.rfind("bScrollMove", 0) == 0)
        return {x, y, x + 10, y + 20};
    // Pressed playlist buttons cover exactly their button.
    for (const Button &b : kListButtons) {
        if (name == std::string(b.name) + "_Down")
            return {x, y, x + b.rect.r - b.rect.l, y + b.rect.b - b.rect.t};
    }
    if (name[0] == 's')
        return {x, y, x + 10, y + 10};
    return {x, y, x + 24, y + 20};
}

QImage addFace()
{
    const auto cells = addCells();
    QImage face(8 * 26, ((int(cells.size()) + 7) / 8) * 22, QImage::Format_RGB32);
    face.fill(kAddMask);
    QPainter p(&face);
    for (size_t i = 0; i < cells.size(); ++i) {
        const R r = addRect(int(i), cells[i].first);
        const bool down = cells[i].first.find("_Down") != std::string::npos;
        if (cells[i].second == Glyph::Thumb) {
            // The playlist thumb is drawn on its track's colour, so its smoothed edges carry no mask colour.
            if (cells[i].first.rfind("bScrollMove", 0) == 0) {
                p.fillRect(r.q(), kEdge);
                drawGlyph(p, r.q(), Glyph::Thumb, down ? kAccent : kGlyph);
                continue;
            }
            // The face's slider thumbs lie on bars of several colours: drawn on transparency and cut
            // at half cover, so that no rim of the mask colour stays.
            QImage thumb(r.q().size(), QImage::Format_ARGB32);
            thumb.fill(Qt::transparent);
            QPainter tp(&thumb);
            drawGlyph(tp, QRect(QPoint(0, 0), r.q().size()), Glyph::Thumb, down ? kAccent : kGlyph);
            tp.end();
            for (int y = 0; y < thumb.height(); ++y)
                for (int x = 0; x < thumb.width(); ++x)
                    if (qAlpha(thumb.pixel(x, y)) >= 128)
                        face.setPixel(r.q().x() + x, r.q().y() + y, thumb.pixel(x, y) | 0xff000000u);
        } else if (cells[i].first[0] == 's')
            drawGlyph(p, r.q(), cells[i].second, kAccent);
        else
            drawButton(p, r, cells[i].second, down);
    }
    return face;
}

// LCD digits: 12 cells of 7 x 11, black background (transparent on the panels).
QImage digitStrip(const QColor &lit)
{
    const int w = 7, h = 11;
    QImage strip(12 * w, h, QImage::Format_RGB32);
    strip.fill(Qt::black);
    QPainter p(&strip);
    // Segments a..g of each digit.
    const char *segments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    const std::map<char, QRect> rects = {{'a', {1, 0, 5, 1}},  {'b', {5, 1, 1, 4}}, {'c', {5, 6, 1, 4}},
                                         {'d', {1, 10, 5, 1}}, {'e', {0, 6, 1, 4}}, {'f', {0, 1, 1, 4}},
                                         {'g', {1, 5, 4, 1}}};
    for (int digit = 0; digit < 10; ++digit) {
        for (const char *s = segments[digit]; *s; ++s)
            p.fillRect(rects.at(*s).translated(digit * w, 0), lit);
    }
    p.fillRect(QRect(10 * w + 3, 3, 1, 1), lit);
    p.fillRect(QRect(10 * w + 3, 8, 1, 1), lit);
    return strip;
}

QImage icon(int size, const std::function<void(QPainter &, QRectF)> &draw)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(0, 0, size, size));
    return image;
}

void treeIcon(QPainter &p, QRectF box, Glyph g, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    drawGlyph(p, box, g, Qt::white);
}

// The program's mark: a radio mast with waves, the number of waves showing the state.
void trayIcon(QPainter &p, QRectF box, int frame)
{
    const double s = box.width();
    p.setPen(Qt::NoPen);
    p.setBrush(kBodyTop);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.setBrush(kAccent);
    p.drawEllipse(box.center(), s * 0.1, s * 0.1);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        const bool lit = frame > 4 ? (i <= frame - 4) : (i <= frame % 4 || frame == 4);
        p.setPen(QPen(lit ? kAccent : kButton, s * 0.07, Qt::SolidLine, Qt::RoundCap));
        const double r = s * (0.1 + 0.11 * i);
        p.drawArc(QRectF(box.center().x() - r, box.center().y() - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
        p.drawArc(QRectF(box.center().x() - r, box.center().y() - r, 2 * r, 2 * r), 210 * 16, 120 * 16);
    }
}

bool save(const QImage &image, const QString &path, const char *format)
{
    if (image.save(path, format))
        return true;
    std::fprintf(stderr, "skin_painter: cannot write %s\n", qPrintable(path));
    return false;
}

std::string skinIni()
{
    std::string s;
    const auto key = [&](const std::string &k, const std::string &v) { s += k + "=" + v + "\r\n"; };
    const auto section = [&](const char *name) {
        s += std::string(s.empty() ? "" : "\r\n") + "[" + name + "]\r\n";
    };
    section("Skin");
    key("Face_MainForm", "main.bmp");
    key("Face_PlayListForm", "playlist.bmp");
    key("Face_MainForm_Down", "main_down.bmp");
    key("Face_Add", "add.bmp");
    key("Face_Nums", "nums.bmp");
    key("Face_ClockNums", "nums_clock.bmp");
    const char *icons[][2] = {{"Radio_Icon", "radio.ico"},
                              {"SubGroup_Icon", "group.ico"},
                              {"Pick_Icon", "pick.ico"},
                              {"Recently_Icon", "recently.ico"},
                              {"TV_Icon", "tv.ico"},
                              {"MyLibrary_Icon", "mylibrary.ico"},
                              {"Genre_Icon", "genre.ico"},
                              {"Country_Icon", "country.ico"},
                              {"Composite_Icon", "composite.ico"},
                              {"NetRadio_Icon", "netradio.ico"}};
    for (const auto &i : icons)
        key(i[0], i[1]);
    key("ColorMask_Add", "255,0,255");
    key("PlayListFormCanZoom", "1");
    key("CropRegionType_MainForm", "2");
    key("NotCropRegion_MainForm", "16,16,304,114");
    key("ColorMask_MainForm", "255,255,255");
    key("ColorMask_PlayListForm", "255,0,255");
    key("NotCropRegion_PlayListForm", "12,12,228,188");
    key("CropRegionType_PlayListForm", "2");
    key("MoveResizeStyle", "0");
    key("LockPlayListForm", "0");
    key("PlayListFormAlign", "4");

    section("MainForm");
    for (const Button &b : mainButtons()) {
        if (b.name)
            key(b.name, text(b.rect));
    }
    const auto buttons = mainButtons();
    for (int i = 0; i < 10; ++i)
        key(numName(i), text(buttons[buttons.size() - 10 + i].rect));
    key("InfoBar", text(kInfoBar));
    key("StepNum", "40");
    key("sPlayState", text(kPlayState));
    key("sSoundState", text(kSoundState));
    key("sRecordState", text(kRecordState));
    for (int i = 0; i < 10; ++i) {
        const R r = buttons[buttons.size() - 10 + i].rect;
        key("NumLabel" + std::to_string(i + 1), text({r.l + 1, r.t + 1, r.r - 1, r.b - 1}));
    }
    key("sElapsedTime", text(kElapsed));
    key("sClock", text(kClock));
    key("NumsFontName", "DejaVu Sans");
    key("NumsFontSize", "8");
    key("NumsFontColor", "225,232,242");
    key("NumsFontBold", "1");

    section("AddFace");
    const auto cells = addCells();
    for (size_t i = 0; i < cells.size(); ++i)
        key(cells[i].first, text(addRect(int(i), cells[i].first)));

    for (const auto &[name, rect] :
         {std::pair {"VolumeBar", kVolumeBar}, std::pair {"EquationBar", kEquationBar},
          std::pair {"ProgressBar", kProgressBar}}) {
        section(name);
        key("BoundsRect", text(rect));
        key("Orientation", "2");
    }

    section("PlayListForm");
    for (const auto &[name, rect] : kFrame)
        key(name, text(rect));
    key("ScrollBarOrbit", text(kOrbit));
    for (const Button &b : kListButtons)
        key(b.name, text(b.rect));
    key("FormMinWidth", std::to_string(kListWidth));
    key("FormMinHeight", std::to_string(kListHeight));
    key("ZoomMove", text(kZoomMove));

    for (const auto &[name, rect] : {std::pair {"Tree", kTreeRect}, std::pair {"List", kListRect}}) {
        section(name);
        key("FontName", "DejaVu Sans");
        key("FontSize", "9");
        key("FontColor", "220,225,235");
        key("Color", "12,20,28");
        key("PlayingItemFontColor", "0,174,239");
        key("SelectedItemFontColor", "255,255,255");
        key("SelectedItemBackColor", "0,110,170");
        key("Rect", text(rect));
    }

    const auto label = [&](const char *name, const R &rect, int alignment, int size, bool bold,
                           const char *color, int autoScroll) {
        section(name);
        key("BoundsRect", text(rect));
        key("Alignment", std::to_string(alignment));
        key("FontName", "DejaVu Sans");
        key("FontSize", std::to_string(size));
        key("FontColor", color);
        key("FontBold", bold ? "1" : "0");
        key("Elipses", "1");
        key("DrawType", "3");
        key("ShadowOffset", "1");
        key("ShadowColor", "0,0,0");
        key("ScrollDelay", "150");
        key("ScrollStep", "2");
        key("ScrollRepeatDelay", "40");
        key("AutoScroll", std::to_string(autoScroll));
        key("ScrollMode", "1");
    };
    label("NameLabel", kName, 0, 10, true, "0,174,239", 1);
    label("StateLabel", kState, 0, 8, false, "170,180,195", 0);
    label("SpeedLabel", kSpeed, 2, 8, false, "170,180,195", 0);
    // The digit panels show elapsed time and clock in this skin.
    label("ElapsedLabel", {0, 0, 0, 0}, 1, 8, false, "170,180,195", 0);
    label("ClockLabel", {0, 0, 0, 0}, 1, 8, false, "170,180,195", 0);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_painter <skin folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "skin_painter: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = save(mainFace(false), dir + "main.bmp", "BMP") &&
              save(mainFace(true), dir + "main_down.bmp", "BMP") &&
              save(playListFace(), dir + "playlist.bmp", "BMP") && save(addFace(), dir + "add.bmp", "BMP") &&
              save(digitStrip(kAccent), dir + "nums.bmp", "BMP") &&
              save(digitStrip(QColor(120, 230, 160)), dir + "nums_clock.bmp", "BMP");
    const std::pair<const char *, std::pair<Glyph, QColor>> tree[] = {
        {"radio.ico", {Glyph::Mute, QColor(0, 140, 200)}},
        {"group.ico", {Glyph::Group, QColor(200, 150, 40)}},
        {"pick.ico", {Glyph::Plus, QColor(220, 90, 60)}},
        {"recently.ico", {Glyph::Clock, QColor(110, 90, 200)}},
        {"tv.ico", {Glyph::Channel, QColor(60, 160, 90)}},
        {"mylibrary.ico", {Glyph::Mp3, QColor(180, 70, 150)}},
        {"genre.ico", {Glyph::PlayList, QColor(70, 120, 190)}},
        {"country.ico", {Glyph::Web, QColor(40, 150, 150)}},
        {"composite.ico", {Glyph::Multi, QColor(120, 120, 130)}},
        {"netradio.ico", {Glyph::Play, QColor(0, 174, 239)}},
    };
    for (const auto &[name, style] : tree) {
        ok = ok &&
             save(icon(16, [&](QPainter &p, QRectF box) { treeIcon(p, box, style.first, style.second); }),
                  dir + name, "ICO");
    }
    for (int n = 1; n <= 8; ++n)
        ok = ok && save(icon(32, [&](QPainter &p, QRectF box) { trayIcon(p, box, n); }),
                        dir + QString::number(n) + ".ico", "ICO");
    QFile ini(dir + "skin.ini");
    const std::string description = skinIni();
    ok = ok && ini.open(QIODevice::WriteOnly) &&
         ini.write(description.data(), qint64(description.size())) == qint64(description.size());
    if (!ok)
        std::fprintf(stderr, "skin_painter: the skin is incomplete\n");
    return ok ? 0 : 1;
}
