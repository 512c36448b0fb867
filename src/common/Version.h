#ifndef BQ_COMMON_VERSION_H
#define BQ_COMMON_VERSION_H
/* The program's version, written here and nowhere else: the version resource of
   bramblequill.rc takes it (the version box reads it from there), and the release script
   takes it for the names of the zips and for the guide. Plain macros only, since the
   resource compiler reads this file too. */
#define BQ_VERSION_MAJOR 8
#define BQ_VERSION_MINOR 0
#endif
