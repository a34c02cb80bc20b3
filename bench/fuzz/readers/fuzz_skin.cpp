// libFuzzer target: skin descriptions (skin.ini). Every value is kept inside the range a window can use.
#include "foundation/skin_description.h"
#include "foundation/skin_ini.h"
#include "fuzz_folder.h"
#include "platform/ini/ini_file.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const std::string path = fuzzing::folder() + "skin.ini";
    fuzzing::writeFile(path, fuzzing::bytes(data, size));
    const platform::IniFile ini(path);
    ferlio::SkinReadContext context;
    context.hintFontName = "Sans";
    std::vector<std::string> problems;
    const ferlio::SkinDescription skin =
        ferlio::ReadSkinDescription(ferlio::SkinIni(ini), context, &problems);
    for (const ferlio::ScrollLabelStyle *label :
         {&skin.NameLabel, &skin.StateLabel, &skin.SpeedLabel, &skin.ElapsedLabel, &skin.ClockLabel})
        fuzzing::check(label->FontSize >= 1 && label->FontSize <= 200, "font sizes stay usable");
    return 0;
}
