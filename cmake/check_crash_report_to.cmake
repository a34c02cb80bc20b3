# Refuses a FERLIO_CRASH_REPORT_TO that is neither empty, "mailto:" with addresses separated by ","
# nor an http(s) location. Included by mainwindow; runs on its own with -P in the configure test.
if(FERLIO_CRASH_REPORT_TO AND NOT FERLIO_CRASH_REPORT_TO MATCHES
   "^(mailto:[^@,; ]+@[^@,; ]+(,[^@,; ]+@[^@,; ]+)*|https?://[^/;\" ]+(/[^;\" ]*)?)$")
    message(FATAL_ERROR "FERLIO_CRASH_REPORT_TO is \"${FERLIO_CRASH_REPORT_TO}\": give a mailto: address "
                        "or an http:// or https:// location, or nothing (see the README)")
endif()
