// Ferlio's own entry, stopped at the main window's first idle moment.

#include "mainwindow/program_main.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    return ferlio::ProgramMain(argc, argv, [] {
        std::puts("idle");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}
