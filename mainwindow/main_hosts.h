#pragma once

// The main window's adapters of the host interfaces, one file each.

#include "mainwindow/main_options_host.h"
#include "mainwindow/main_plan_host.h"
#include "mainwindow/main_playlist_host.h"
#include "mainwindow/main_recorder_host.h"
#include "mainwindow/main_video_host.h"
