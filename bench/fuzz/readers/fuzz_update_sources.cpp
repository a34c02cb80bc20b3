// libFuzzer target: source.txt, the manual data-update window's history. The history the window saves
// is what the next window shows.
#include "foundation/app_paths.h"
#include "foundation/controls/location_history_box.h"
#include "fuzz_folder.h"
#include "update/update_data_window.h"

#include <QApplication>
#include <QComboBox>

namespace {

QStringList shownHistory()
{
    ferlio::TfrmUpdateData window;
    QStringList items;
    for (int i = 0; i < window.cbbUrl->count(); ++i)
        items << window.cbbUrl->itemText(i);
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ferlio::SetAppPathForTesting(fuzzing::folder());
        return new QApplication(argc, argv);
    }();
    (void)app;
    fuzzing::writeFile(ferlio::UpdateSourcesFile(), fuzzing::bytes(data, size));
    const QStringList first = shownHistory();
    fuzzing::check(first.size() <= size / 2 + 1, "the history is bounded by the file");
    fuzzing::check(shownHistory() == first.mid(0, ferlio::LocationHistoryBox::kMaxHistory),
                   "the saved history reads back");
    return 0;
}
