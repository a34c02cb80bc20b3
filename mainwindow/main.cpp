#include "mainwindow/program_main.h"

int main(int argc, char **argv)
{
    return ferlio::ProgramMain(argc, argv);
}
