// Ferlio's own entry, stopped at the main window's first idle moment.

#include "bench/startup/idle_report.h"
#include "mainwindow/program_main.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    return ferlio::ProgramMain(argc, argv, [] {
        ReportIdle();
        QCoreApplication::quit();
    });
}
