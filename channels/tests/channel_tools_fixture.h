#pragma once

// A data folder in a temporary application folder, channel tables written through the table code
// and a channel tree loaded from tree files, for the tests of the channel tools.

#include "channels/channel_tree.h"
#include "channels/radio_table.h"
#include "channels/tests/tree_shape.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace ferlio {

using testing::child;
using testing::shape;

class ChannelToolsTest : public ::testing::Test {
protected:
    struct Channel {
        int id;
        std::string name, genre, country, format, validity, url;
    };

    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        view.resize(200, 300);
    }

    // The 15 fields: ID, name, genre, country, state, city, language, format, validity, speed,
    // frequency, proxy, homepage, schedule, locations.
    static std::string record(const Channel &c)
    {
        return std::to_string(c.id) + "\t" + c.name + "\t" + c.genre + "\t" + c.country +
               "\tState\tCity\tLang\t" + c.format + "\t" + c.validity + "\t64K\t\t\thttp://home\t\t" + c.url;
    }
    void writeTable(bool system, std::initializer_list<Channel> channels)
    {
        TRadioTable table;
        SelectTableForId(table, system ? 1 : 100001);
        ASSERT_TRUE(table.Open());
        for (const Channel &c : channels)
            ASSERT_TRUE(table.AppendRecord(system ? EncipherRecord(record(c)) : record(c)));
        table.Close();
    }
    std::string userTableText() const { return platform::readFile(GetUserDataFile()).value_or("<missing>"); }
    void write(const std::string &name, const std::string &bytes)
    {
        ASSERT_TRUE(platform::writeFileAtomically(GetDataPath() + name, bytes));
    }
    std::string file(const std::string &path) const { return platform::readFile(path).value_or("<missing>"); }

    // A system group with one channel and a user group holding user channels, a folder and a
    // system channel.
    void loadTree()
    {
        write("treesys.dat", "2/-1/5/News=news.dat\r\n");
        write("treeuser.dat", "7/-1/-101/Mine=tree_user1.dat\r\n8/-1/-102/Empty=tree_user2.dat\r\n");
        write("news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n");
        write("tree_user1.dat", "7/-1/-101/Mine\r\n\t0/-1/100001/Mine one\r\n\t1/-1/-1/Folder\r\n"
                                "\t\t0/-1/100002/Mine two\r\n\t\t0/-1/1/Alpha\r\n\t\t1/-1/-1/Deep\r\n"
                                "\t\t\t0/-1/100001/Mine one\r\n");
        tree.LoadTree(-1, -1);
        tree.LoadAllGroups();
    }
    ChannelNode *top(int key) { return tree.FindGroupByKey(key); }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    TRadioTreeView view;
    ChannelTree tree {view};
};

} // namespace ferlio
