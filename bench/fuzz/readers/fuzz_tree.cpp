// libFuzzer target: tree files (treesys.dat, treeuser.dat and the group files). Load, save, load, save
// gives the same file.
#include "channels/channel_tree_model.h"
#include "channels/tree_lines.h"
#include "fuzz_folder.h"

namespace {

// Saves what the group file holds, as loaded under a fresh group.
std::string loadAndSave(const std::string &from, const std::string &to)
{
    ferlio::ChannelTreeModel model;
    ferlio::LoadTopLevel(model, {"1/-1/-101/Group=group.dat"});
    ferlio::LoadSubtreeFromFile(model, from, model.Top(0));
    ferlio::SaveSubtreeToFile(model, to, model.Top(0));
    return fuzzing::readFile(to);
}

std::vector<std::string> topLevelRoundTrip(const std::vector<std::string> &lines)
{
    ferlio::ChannelTreeModel model;
    ferlio::LoadTopLevel(model, lines);
    std::vector<std::string> saved;
    ferlio::SaveTopLevel(model, saved);
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::application();
    const std::string root = fuzzing::folder();
    fuzzing::writeFile(root + "group.dat", fuzzing::bytes(data, size));
    const std::string first = loadAndSave(root + "group.dat", root + "first.dat");
    fuzzing::check(loadAndSave(root + "first.dat", root + "second.dat") == first, "a saved group reads back");

    const std::vector<std::string> saved = topLevelRoundTrip(ferlio::ReadTreeLines(root + "group.dat"));
    fuzzing::check(topLevelRoundTrip(saved) == saved, "a saved tree file reads back");
    return 0;
}
