#pragma once

// Places and styles the controls of the main window's face from a skin: the scrolling labels, the
// ten number labels and the two digit panels. Null pointers are skipped. Main thread only.

#include "foundation/skin_description.h"

#include <QImage>

#include <array>
#include <string>

class QLabel;

namespace platform {
class IniFile;
}

namespace ferlio {

class TDigitsPanel;
class TScrollLabel;
struct SkinData;

struct MainFaceControls {
    TScrollLabel *nameLabel = nullptr;
    TScrollLabel *volumeLabel = nullptr;
    TScrollLabel *stateLabel = nullptr;
    TScrollLabel *speedLabel = nullptr;
    TScrollLabel *elapsedLabel = nullptr;
    TScrollLabel *clockLabel = nullptr;
    std::array<QLabel *, 10> numLabels {};
    TDigitsPanel *elapsedPanel = nullptr;
    TDigitsPanel *clockPanel = nullptr;
};

// Styles one label; its background is face cut at the label's rectangle.
void ApplyScrollLabelStyle(TScrollLabel &label, const ScrollLabelStyle &style, const QImage &face);

// Reads [section] of a skin file and styles the label with it.
void LoadScrollLabelSkin(TScrollLabel &label, const platform::IniFile &skinFile, const std::string &section,
                         const SkinReadContext &context, const QImage &face);

void ApplyMainFaceSkin(const SkinData &skin, const MainFaceControls &controls);

} // namespace ferlio
