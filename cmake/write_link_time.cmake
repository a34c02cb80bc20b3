# Writes OUT: the link-time stamp of platform/system/link_time_stamp.h for now (or SOURCE_DATE_EPOCH).
string(TIMESTAMP now "%s" UTC)
set(text "FERLIO-LINK-TIME:${now}")
string(LENGTH "${text}" used)
math(EXPR left "32 - ${used}")
string(REPEAT " " ${left} blanks)
file(WRITE ${OUT} "${text}${blanks}")
