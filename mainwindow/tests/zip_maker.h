#pragma once

// Zip archives made by Python's zipfile for the tests: entries of (name, contents, Unix mode),
// deflated, made on Unix.

#include "mainwindow/tests/test_files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace ferlio::testing {

inline std::string makeZip(const std::vector<std::tuple<std::string, std::string, int>> &entries)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    std::string script =
        "import zipfile, sys\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto &[name, contents, mode] = entries[i];
        putFile(folder + std::to_string(i), contents);
        script += "    i = zipfile.ZipInfo('" + name +
                  "')\n    i.create_system = 3\n    i.external_attr = " + std::to_string(0100000 | mode) +
                  " << 16\n    z.writestr(i, open('" + folder + std::to_string(i) + "', 'rb').read())\n";
    }
    const std::string zip = folder + "out.zip";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", QString::fromStdString(script), QString::fromStdString(zip)});
    EXPECT_TRUE(python.waitForFinished(30000) && python.exitCode() == 0)
        << python.readAllStandardError().data();
    std::ifstream in(zip, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace ferlio::testing
