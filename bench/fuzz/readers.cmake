# The reader fuzz targets: each name is a fuzz_<name>.cpp in readers/ linking the libraries after it.
set(FERLIO_READER_FUZZERS
    "ini:platform_ini"
    "zip:update"
    "update_description:update"
    "update_sources:update"
    "plan:mainwindow"
    "options_record:crashreport"
    "report_log:crashreport"
    "music_list:channels"
    "tree:channels"
    "channel_table:channels"
    "skin:foundation"
    "language:foundation"
    "mpeg:recording"
    "wave:recording")
