// channel_data: builds one language's shipped channel library from its plain source list with
// the program's own channel code: the enciphered system table data.dat with its index files, and
// the system tree (treesys.dat and its group files) made by the tree generator by genre, by
// country and by language, the favourites and recently played groups (their lines only: their
// files are the user's) and the number-button group holding the first ten channels, and the record
// of the shipped group files.
//
//   channel_data <source list> <language code> <output folder>
//
// The files are built aside and moved into the output folder only when everything succeeded; a
// fault in the list stops the build with "<file>:<line>: <reason>".

#include "channels/channel_tree.h"
#include "channels/radio_table.h"
#include "channels/tree_generator.h"
#include "foundation/app_paths.h"
#include "foundation/skin.h"
#include "platform/fs/files.h"
#include "tools/channel-data/channel_source.h"
#include "update/shipped_groups.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace ferlio;

namespace {

bool writeTable(const ChannelSource &source)
{
    TRadioTable table;
    table.SetTableName(GetSysDataFile());
    table.SetEncry(true);
    if (!table.Open())
        return false;
    for (const SourceChannel &channel : source.channels) {
        const auto &f = channel.fields;
        table.VID = f[0], table.VRadioName = f[1], table.VGenre = f[2], table.VCountry = f[3];
        table.VState = f[4], table.VCity = f[5], table.VLanguage = f[6], table.VFormat = f[7];
        table.VValidity = f[8], table.VSpeed = f[9], table.VFrequency = f[10], table.VProxy = f[11];
        table.VHomepage = f[12], table.VSchedule = f[13], table.VStreamURL = f[14];
        if (!table.AppendRecord(EncipherRecord(table.BuildRecord())))
            return false;
    }
    table.Close();
    return true;
}

ChannelNode *addGroup(ChannelTree &tree, const std::string &caption, int key, const std::string &file,
                      TreeIcon icon)
{
    auto node = std::make_unique<ChannelNode>();
    node->caption = caption;
    node->imageIndex = node->selectedIndex = icon;
    SetNodeKeyText(node.get(), key, file);
    return tree.Model().Insert(tree.Model().root(), -1, std::move(node));
}

// A group classified by one record field (the generator's level item), made a system group.
bool generate(ChannelTree &tree, const std::string &caption, int item, int key, const std::string &file,
              TreeIcon icon)
{
    tree.View().Select(nullptr); // the generator places its group before the selection
    TfrmTreeGenerator generator(tree);
    generator.showMessage = [](const std::string &) {};
    generator.edtGroup->setText(QString::fromStdString(caption));
    generator.cbbLevel[0]->setCurrentIndex(item);
    generator.cbbTable->setCurrentIndex(1); // system data
    generator.Go();
    ChannelNode *root = generator.GeneratedRoot();
    if (!root || generator.Cancelled() || root->children.empty())
        return false;
    SetNodeKeyText(root, key, file);
    root->imageIndex = root->selectedIndex = icon;
    return true;
}

bool writeTree(const ChannelSource &source)
{
    TRadioTreeView view;
    ChannelTree tree(view);
    const auto &captions = source.groupCaptions;
    // Each group shows the skin's icon of its meaning; the skins have none for languages or the
    // number buttons, which take the mixed and the radio icons.
    if (!generate(tree, captions[0], 1, 1, "treegenre.dat", kGenreIcon) ||
        !generate(tree, captions[1], 3, 2, "treecountry.dat", kCountryIcon) ||
        !generate(tree, captions[2], 2, 3, "treelanguage.dat", kCompositeIcon))
        return false;
    addGroup(tree, captions[3], TreeKey::Favorites, "treefavorites.dat", kPickIcon);
    addGroup(tree, captions[4], TreeKey::Recent, "treerecent.dat", kRecentlyIcon);
    ChannelNode *buttons =
        addGroup(tree, captions[5], TreeKey::NumberButtons, "treebuttons.dat", kNetRadioIcon);
    for (size_t i = 0; i < source.channels.size() && i < 10; ++i) {
        auto node = std::make_unique<ChannelNode>();
        node->caption = source.channels[i].fields[1];
        node->imageIndex = node->selectedIndex = 0;
        node->value = source.channels[i].id();
        tree.Model().Insert(buttons, -1, std::move(node));
    }
    tree.SaveTreeFiles();
    // The user's tree file is the user's: an empty one must not replace it.
    QFile::remove(QString::fromStdString(GetDataPath() + "treeuser.dat"));
    for (int i = 0; i < tree.Model().TopCount(); ++i) {
        ChannelNode *group = tree.Model().Top(i);
        // Favourites and Recently Played are the user's from the start: their files are born in
        // the user's folder when first saved, never shipped.
        const int key = GetNodeKey(group);
        if (key == TreeKey::Favorites || key == TreeKey::Recent)
            continue;
        const auto path = tree.GroupFilePath(group);
        if (!path || !view.SaveSubtreeToFile(*path, group))
            return false;
    }
    // What was shipped, so that an update can tell a group the user changed.
    return platform::writeFileAtomically(GetDataPath() + kShippedGroupsFile,
                                         ShippedGroupsRecord(GetDataPath()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: channel_data <source list> <language code> <output folder>\n");
        return 2;
    }
    ChannelSource source;
    std::string error;
    if (!ReadChannelSource(argv[1], source, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output = QDir::cleanPath(QString::fromLocal8Bit(argv[3]));
    // The program's own paths are pointed at a folder beside the output, built there whole.
    const QString work = output + ".part" + QString::number(getpid());
    QDir(work).removeRecursively();
    const std::string language = argv[2];
    SetAppPathForTesting(work.toStdString() + "/");
    SetCurLanguage(language);
    const QString data = QString::fromStdString(GetDataPath());
    bool built = QDir().mkpath(data) && writeTable(source) && writeTree(source);
    // Only the built files are replaced: the user's own tables and trees beside them stay.
    if (built && (built = QDir().mkpath(output))) {
        for (const QString &name : QDir(data).entryList(QDir::Files)) {
            QFile::remove(output + "/" + name);
            built = built && QFile::rename(data + "/" + name, output + "/" + name);
        }
    }
    QDir(work).removeRecursively();
    if (!built) {
        std::fprintf(stderr, "%s: the channel library could not be built\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu channels\n", argv[3], source.channels.size());
    return 0;
}
